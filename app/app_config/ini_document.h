#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace cutloom {

// The INI text of the settings file: sections in file order, each with its entries in file order.
//
// Reading (parse) never fails: blank lines and lines whose first non-blank character is ";" or "#" are
// skipped; any other line that begins with white space continues the line before it (its leading white space
// removed); "[name]" (white space around it allowed) starts a section, and a section named twice, or the
// explicit "default", goes on with the one already read; an entry line splits at its first "=", key and value
// trimmed; entries before the first section belong to "default"; any other line (no "=", an empty key) is
// skipped. Lines end at "\n", "\r\n" or "\r".
//
// Values are escaped, so that no value can start a line, a section or an entry of its own and every value
// reads back as it was stored: a backslash is written "\\", a line feed "\n", a carriage return "\r", a tab
// "\t", other control characters and line or paragraph separators "\uXXXX" (four hexadecimal digits, one
// UTF-16 unit), and white space at either end of the value and a lone surrogate (a path's byte that is not
// UTF-8) "\uXXXX" too (the reader trims white space otherwise; UTF-8 cannot carry a lone surrogate). A
// value without any of these is written byte for byte as it stands. The reader decodes exactly these
// sequences; any other backslash stays as it is.
class IniDocument {
  public:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };

    static constexpr QStringView kDefaultSection = u"default";

    static IniDocument parse(QStringView text);
    // The bytes as UTF-8 (invalid sequences become U+FFFD).
    static IniDocument parse(const QByteArray& utf8);

    // UTF-8 text: the "default" section's entries, one empty line, then each other section in order, its
    // header and its entries (a section without entries is followed by one empty line). Every line ends with
    // a line feed; an entry is the key, " = " and the escaped value. Section names and keys are written as
    // they stand: they must be plain names (no line breaks, no "[", "]" or "=").
    QByteArray toUtf8() const;

    // The section of that name, appended when missing.
    Section& section(const QString& name);
    const Section* findSection(QStringView name) const;
    // Appends an entry to the section (made when missing); keys may repeat.
    void append(const QString& sectionName, const QString& key, const QString& value);
    // The last value of the key in the section (a later entry overrides an earlier one), or none.
    std::optional<QString> value(QStringView sectionName, QStringView key) const;

    const std::vector<Section>& sections() const { return sections_; }
    // How many lines parse skipped as neither a section nor an entry (0 for a document built in memory).
    qsizetype skippedLines() const { return skippedLines_; }

    static QString escapeValue(QStringView value);
    static QString unescapeValue(QStringView text);

  private:
    std::vector<Section> sections_;
    qsizetype skippedLines_ = 0;
};

}  // namespace cutloom
