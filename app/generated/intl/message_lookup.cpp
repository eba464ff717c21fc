/*
 * Finds entries by binary search in a sorted table and turns them into finished text, copying
 * character by character and swapping in values at the placeholders.
 */
#include "message_lookup.h"

#include <QtGlobal>
#include <algorithm>

namespace intl {

QString fillPlaceholders(QStringView text, const QStringList& values) {
    QString out;
    out.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        // The bound on i + 2 keeps both lookaheads inside the text; only one digit from 1 to 9
        // counts.
        if (c == u'{' && i + 2 < text.size() && text[i + 2] == u'}' && text[i + 1] >= u'1' &&
            text[i + 1] <= u'9') {
            const qsizetype index = text[i + 1].unicode() - u'1';
            // With one value, "{2}" has index 1 and fails this test, so its brace is copied like
            // other text.
            if (index < values.size()) {
                out += values[index];
                i += 3;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

QString entryText(const MessageEntry& entry, const QStringList& values) {
    // Braces in a fixed text stay literal, even when values are passed.
    if (entry.arity == 0) return entry.text.toString();
    return fillPlaceholders(entry.text, values);
}

MessageLookup::MessageLookup(std::span<const MessageEntry> sortedEntries) : entries_(sortedEntries) {
    Q_ASSERT(std::is_sorted(entries_.begin(), entries_.end(),
                            [](const MessageEntry& a, const MessageEntry& b) { return a.key < b.key; }));
}

const MessageEntry* MessageLookup::find(QStringView key) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const MessageEntry& e, QStringView k) { return e.key < k; });
    // lower_bound gives the first key not less than the wanted one, which may be a different key.
    if (it == entries_.end() || it->key != key) return nullptr;
    return &*it;
}

}  // namespace intl
