#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <span>

namespace intl {

// One catalogue entry of one language: a fixed text (arity 0) or a formatter whose text marks where its
// first and second value go with {1} and {2}.
struct MessageEntry {
    QStringView key;
    QStringView text;
    int arity = 0;
};

// Places values into a formatter text: {n} becomes values[n-1] as it stands. One pass, so a value that
// itself holds "{2}" is never substituted again; a {n} without a value stays as written.
QString fillPlaceholders(QStringView text, const QStringList& values);

// An entry's text for the values: a fixed text as it stands, a formatter's text with the values in place.
QString entryText(const MessageEntry& entry, const QStringList& values);

// One language's table: a map from key to entry over entries sorted by key (code-unit order). It refers to
// the entries, which are static data of the program.
class MessageLookup {
  public:
    explicit MessageLookup(std::span<const MessageEntry> sortedEntries);

    // The entry for a key, or nullptr.
    const MessageEntry* find(QStringView key) const;

    std::span<const MessageEntry> entries() const { return entries_; }

  private:
    std::span<const MessageEntry> entries_;
};

}  // namespace intl
