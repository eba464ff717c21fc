#pragma once

#include <QString>
#include <QStringView>
#include <span>

#include "message_lookup.h"

namespace intl {

class MessageRegistry;

// The two language tables, generated from messages.tsv. Each is built on first use and kept for the life of
// the process; both hold exactly the same keys.
const MessageLookup& messagesEn();
const MessageLookup& messagesZh();

enum class KeyAccess {
    Accessor,   // S has a member for the key
    ByKeyOnly,  // found only by lookup by key
};

struct CatalogueKey {
    QStringView key;
    int arity = 0;
    KeyAccess access = KeyAccess::Accessor;
};

// Every key of the catalogue, sorted, with its arity and access.
std::span<const CatalogueKey> catalogueKeys();

// Registers the table that fits a locale name in the registry: the table of the name itself or, failing
// that, of its language part ("en" or "zh"), entered under that resolved name and its canonical form unless
// the name is registered already. Answers false, registering nothing, when no table fits.
bool initializeMessages(MessageRegistry& registry, const QString& localeName);

// The table for a name resolved against the tables that exist (the name, else its language part), or null.
const MessageLookup* findGeneratedMessagesFor(const QString& localeName);

// The English table for exactly "en", the Chinese table for exactly "zh", null for any other name.
const MessageLookup* findExact(const QString& localeName);

// Whether findExact gives a table for the name.
bool messagesExistFor(const QString& localeName);

}  // namespace intl
