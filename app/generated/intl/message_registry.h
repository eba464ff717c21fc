#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <map>

#include "message_lookup.h"

namespace intl {

// The registry of language tables by locale name and the current message locale: the state behind every
// catalogue read. The application uses the one instance(); tests may make their own. UI thread only: the
// preview and export threads read no catalogue text.
class MessageRegistry {
  public:
    MessageRegistry() = default;
    MessageRegistry(const MessageRegistry&) = delete;
    MessageRegistry& operator=(const MessageRegistry&) = delete;

    // The process's registry, empty until the first load; it lives until the process ends.
    static MessageRegistry& instance();

    // Enters a table under a name; a name registered already keeps its table.
    void add(const QString& name, const MessageLookup& table);
    bool contains(const QString& name) const { return tables_.count(name) != 0; }
    QStringList registeredNames() const;

    // The canonical locale name that every read uses; empty (no table, English texts) before the first load.
    void setCurrentLocale(const QString& canonicalName) { current_ = canonicalName; }
    const QString& currentLocale() const { return current_; }

    // The registered table for a name (the name itself, else its language part), or null.
    const MessageLookup* tableFor(const QString& name) const;

    // The entry for a key under the current locale, or null when no table is registered for the locale or
    // the table lacks the key.
    const MessageEntry* entry(QStringView key) const;

    // Lookup by key under the current locale: the table's text, a formatter's text with the values in
    // place, or englishDefault when no table is registered for the locale or the table lacks the key.
    QString message(const QString& englishDefault, QStringView key, const QStringList& values) const;

  private:
    std::map<QString, const MessageLookup*> tables_;
    QString current_;
};

}  // namespace intl
