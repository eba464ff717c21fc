/*
 * Maps locale names to tables and answers reads through the current name, which is resolved again
 * at each read, so a table added later takes effect at once.
 */
#include "message_registry.h"

#include "locale_id.h"

namespace intl {

MessageRegistry& MessageRegistry::instance() {
    static MessageRegistry registry;
    return registry;
}

void MessageRegistry::add(const QString& name, const MessageLookup& table) {
    // Only the address is stored, so the table must outlive the registry.
    tables_.emplace(name, &table);
}

QStringList MessageRegistry::registeredNames() const {
    QStringList names;
    for (const auto& [name, table] : tables_)
        names.push_back(name);
    return names;
}

const MessageLookup* MessageRegistry::tableFor(const QString& name) const {
    if (const auto it = tables_.find(name); it != tables_.end()) return it->second;
    // With only "zh" registered, "zh_CN" misses above and finds its table here.
    if (const auto it = tables_.find(languagePart(name)); it != tables_.end()) return it->second;
    return nullptr;
}

const MessageEntry* MessageRegistry::entry(QStringView key) const {
    const MessageLookup* table = tableFor(current_);
    return table != nullptr ? table->find(key) : nullptr;
}

QString MessageRegistry::message(const QString& englishDefault, QStringView key,
                                 const QStringList& values) const {
    const MessageEntry* found = entry(key);
    // The default is returned as given, with no values placed in it.
    return found != nullptr ? entryText(*found, values) : englishDefault;
}

}  // namespace intl
