#include "messages_all.h"

#include "locale_id.h"
#include "message_registry.h"

namespace intl {

namespace {

bool hasLoader(const QString& name) {
    return name == u"en" || name == u"zh";
}

// The loader name that serves a locale name: the name itself or its language part; empty when none.
QString resolveLoader(const QString& name) {
    if (hasLoader(name)) return name;
    const QString language = languagePart(name);
    return hasLoader(language) ? language : QString();
}

}  // namespace

bool initializeMessages(MessageRegistry& registry, const QString& localeName) {
    const QString resolved = resolveLoader(localeName);
    if (resolved.isEmpty()) return false;
    // Both tables are compiled in, so loading completes at once.
    if (registry.contains(resolved)) return true;
    const MessageLookup* table = findGeneratedMessagesFor(resolved);
    if (table == nullptr) return false;
    registry.add(resolved, *table);
    registry.add(canonicalLocaleName(resolved), *table);
    return true;
}

const MessageLookup* findGeneratedMessagesFor(const QString& localeName) {
    if (messagesExistFor(localeName)) return findExact(localeName);
    const QString language = languagePart(localeName);
    return messagesExistFor(language) ? findExact(language) : nullptr;
}

const MessageLookup* findExact(const QString& localeName) {
    if (localeName == u"en") return &messagesEn();
    if (localeName == u"zh") return &messagesZh();
    return nullptr;
}

bool messagesExistFor(const QString& localeName) {
    return findExact(localeName) != nullptr;
}

}  // namespace intl
