/*
 * Turns INI text into named sections of key and value entries, and such sections back into text.
 * Reading goes in stages: the text is cut into physical lines, blanks and comments are dropped and
 * continuations folded, then the logical lines are sorted into section headers, entries and
 * skipped lines. Writing walks the same sections and escapes the values, which the next read
 * undoes. Both directions work on one vector of sections, searched by comparing names in turn, in
 * which sections and entries keep the order they were added in.
 */
#include "app_config/ini_document.h"

#include <algorithm>

namespace cutloom {

namespace {

// The views point into the caller's text, which must outlive them. Text that ends in a line break
// yields no extra empty line after it.
std::vector<QStringView> splitLines(QStringView text) {
    std::vector<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n' && text[i] != u'\r') continue;
        lines.push_back(text.sliced(start, i - start));
        // Steps over the second half of "\r\n", so that "a\r\nb" gives "a" and "b" with no empty
        // line between them.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.sliced(start));
    return lines;
}

QStringView trimmedLeft(QStringView line) {
    qsizetype first = 0;
    while (first < line.size() && line[first].isSpace())
        ++first;
    return line.sliced(first);
}

bool isComment(QStringView trimmed) {
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

// Drops blank and comment lines and folds continuation lines (any other line that begins with white space)
// into the line before them.
std::vector<QString> logicalLines(QStringView text) {
    std::vector<QString> lines;
    for (QStringView line : splitLines(text)) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || isComment(trimmed)) continue;
        // The front character exists, because an empty line was dropped above. An indented line
        // with nothing before it starts a logical line itself. Dropped lines do not end a
        // continuation: it joins the last line kept, even across a blank or a comment.
        if (line.front().isSpace() && !lines.empty()) {
            // No separator is put in: "a = 1" followed by "  2" becomes "a = 12". White space at
            // the end of the earlier line is kept and is what would part the two.
            lines.back() += trimmedLeft(line);
        } else {
            lines.emplace_back(trimmedLeft(line).toString());
        }
    }
    return lines;
}

bool needsUnicodeEscape(QChar ch) {
    switch (ch.category()) {
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return false;
    }
}

// A surrogate that is not half of a pair: a path's byte that is not UTF-8 (app_config/local_path.h), which
// the UTF-8 text could not carry as it stands.
bool isLoneSurrogate(QStringView value, qsizetype at) {
    const QChar ch = value[at];
    if (ch.isHighSurrogate()) return at + 1 == value.size() || !value[at + 1].isLowSurrogate();
    if (ch.isLowSurrogate()) return at == 0 || !value[at - 1].isHighSurrogate();
    return false;
}

void appendUnicodeEscape(QString& out, QChar ch) {
    out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
}

int hexDigit(QChar ch) {
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The unit of "\uXXXX" starting at text[at] (the backslash), or none.
std::optional<QChar> unicodeEscapeAt(QStringView text, qsizetype at) {
    // The length test comes first, so that the reads below stay inside the text; an escape cut
    // short at the end counts as none.
    if (at + 6 > text.size() || text[at + 1] != u'u') return std::nullopt;
    char16_t unit = 0;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0) return std::nullopt;
        unit = static_cast<char16_t>(unit * 16 + digit);
    }
    return QChar(unit);
}

}  // namespace

IniDocument IniDocument::parse(const QByteArray& utf8) {
    // The decoded string is a temporary that lives until the inner parse returns; the document
    // keeps its own copies, not views of it.
    return parse(QStringView(QString::fromUtf8(utf8)));
}

IniDocument IniDocument::parse(QStringView text) {
    IniDocument document;
    QString current = kDefaultSection.toString();
    for (const QString& line : logicalLines(text)) {
        const QStringView trimmed = QStringView(line).trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            current = trimmed.sliced(1, trimmed.size() - 2).trimmed().toString();
            // Makes the section at its header, so that one without entries is still kept.
            document.section(current);
            continue;
        }
        const qsizetype equals = trimmed.indexOf(u'=');
        // A line without "=" has equals at -1, which is raised to 0 here so that first() gets a
        // valid length; the test below then skips the line.
        const QStringView key = trimmed.first(std::max<qsizetype>(equals, 0)).trimmed();
        if (equals <= 0 || key.isEmpty()) {
            ++document.skippedLines_;  // neither a section nor an entry
            continue;
        }
        document.append(current, key.toString(), unescapeValue(trimmed.sliced(equals + 1).trimmed()));
    }
    return document;
}

QByteArray IniDocument::toUtf8() const {
    QString out;
    const auto writeEntries = [&out](const Section& section) {
        for (const Entry& entry : section.entries)
            out += entry.key + QStringLiteral(" = ") + escapeValue(entry.value) + u'\n';
    };
    // The default entries go first wherever that section stands in the vector, because they get no
    // header: after another section's header they would be read as part of that section.
    if (const Section* defaults = findSection(kDefaultSection)) writeEntries(*defaults);
    out += u'\n';
    for (const Section& section : sections_) {
        if (section.name == kDefaultSection) continue;
        out += u'[' + section.name + QStringLiteral("]\n");
        if (section.entries.empty()) out += u'\n';
        writeEntries(section);
    }
    return out.toUtf8();
}

// The reference points into the vector, so adding another section may invalidate it. Use it before
// the next call that can add one.
IniDocument::Section& IniDocument::section(const QString& name) {
    const auto found = std::find_if(sections_.begin(), sections_.end(),
                                    [&name](const Section& section) { return section.name == name; });
    if (found != sections_.end()) return *found;
    sections_.push_back(Section{name, {}});
    return sections_.back();
}

const IniDocument::Section* IniDocument::findSection(QStringView name) const {
    const auto found = std::find_if(sections_.begin(), sections_.end(),
                                    [name](const Section& section) { return section.name == name; });
    return found == sections_.end() ? nullptr : &*found;
}

void IniDocument::append(const QString& sectionName, const QString& key, const QString& value) {
    section(sectionName).entries.push_back(Entry{key, value});
}

std::optional<QString> IniDocument::value(QStringView sectionName, QStringView key) const {
    const Section* found = findSection(sectionName);
    if (!found) return std::nullopt;
    // Searches from the back, so that of "a = 1" and "a = 2" the second is found first.
    const auto entry = std::find_if(found->entries.rbegin(), found->entries.rend(),
                                    [key](const Entry& held) { return held.key == key; });
    if (entry == found->entries.rend()) return std::nullopt;
    return entry->value;
}

QString IniDocument::escapeValue(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar ch = value[i];
        // The backslash has to be escaped too, or a stored backslash followed by "n" would read
        // back as a line feed.
        if (ch == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (ch == u'\n') {
            out += QStringLiteral("\\n");
        } else if (ch == u'\r') {
            out += QStringLiteral("\\r");
        } else if (ch == u'\t') {
            out += QStringLiteral("\\t");
        } else if (needsUnicodeEscape(ch) || ((i == 0 || i == value.size() - 1) && ch.isSpace()) ||
                   isLoneSurrogate(value, i)) {
            appendUnicodeEscape(out, ch);
        } else {
            out += ch;
        }
    }
    return out;
}

QString IniDocument::unescapeValue(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // A backslash at the very end has nothing to combine with and is kept.
        if (ch != u'\\' || i + 1 == text.size()) {
            out += ch;
            continue;
        }
        switch (text[i + 1].unicode()) {
            // Consumes both backslashes at once, so that the second cannot begin another sequence:
            // an escaped backslash followed by "n" gives a backslash and "n", not a line feed.
            case u'\\':
                out += u'\\';
                ++i;
                continue;
            case u'n':
                out += u'\n';
                ++i;
                continue;
            case u'r':
                out += u'\r';
                ++i;
                continue;
            case u't':
                out += u'\t';
                ++i;
                continue;
            default:
                break;
        }
        if (const std::optional<QChar> unit = unicodeEscapeAt(text, i)) {
            out += *unit;
            // Skips "uXXXX"; the loop's own step accounts for the backslash.
            i += 5;
        } else {
            out += ch;  // not one of ours: the backslash stays
        }
    }
    return out;
}

}  // namespace cutloom
