/*
 * Chooses between the compiled-in tables by exact, case-sensitive name, then by language part, and
 * enters the choice in a registry. The other functions rest on findExact, so a further language
 * has to be known there first.
 */
#include "messages_all.h"

#include "locale_id.h"
#include "message_registry.h"

namespace intl {

bool initializeMessages(MessageRegistry& registry, const QString& localeName) {
    // The name itself or, failing that, its language part.
    const QString resolved = messagesExistFor(localeName) ? localeName : languagePart(localeName);
    const MessageLookup* table = findExact(resolved);
    if (table == nullptr) return false;
    // Both tables are compiled in, so loading completes at once.
    if (registry.contains(resolved)) return true;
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
