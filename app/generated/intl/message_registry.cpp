#include "message_registry.h"

#include "locale_id.h"

namespace intl {

MessageRegistry& MessageRegistry::instance() {
    static MessageRegistry registry;
    return registry;
}

void MessageRegistry::add(const QString& name, const MessageLookup& table) {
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
    if (const auto it = tables_.find(languagePart(name)); it != tables_.end()) return it->second;
    return nullptr;
}

QString MessageRegistry::message(const QString& englishDefault, QStringView key,
                                 const QStringList& values) const {
    const MessageLookup* table = tableFor(current_);
    if (table == nullptr) return englishDefault;
    const MessageEntry* entry = table->find(key);
    if (entry == nullptr) return englishDefault;
    if (entry->arity == 0) return entry->text.toString();
    return fillPlaceholders(entry->text, values);
}

}  // namespace intl
