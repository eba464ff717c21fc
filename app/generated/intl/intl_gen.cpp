// intl_gen: build-time generator of the message catalogue's C++ code.
//
//   intl_gen <messages.tsv> <output folder>
//
// Reads the catalogue (format in the header of messages.tsv), checks every row and writes l10n.h and l10n.cpp
// (the accessor class S), messages_en.cpp and messages_zh.cpp (the two tables, sorted by key) and
// message_keys.cpp (every key with its arity and whether S reads it). Files whose content is unchanged are
// not rewritten, so an edit that changes nothing rebuilds nothing. Any fault in the catalogue stops the build
// with "file:line: reason". Standard C++ only: it runs on a machine without Qt's tools or an interpreter.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Param {
    std::string name;
    bool isInt = false;
};

struct Row {
    int line = 0;
    std::string key;
    bool accessor = false;
    std::vector<Param> params;
    std::string en;  // unescaped UTF-8
    std::string zh;
    std::string section;  // the comment line above the row's group, for the header
};

struct Failure {
    std::string message;
};

[[noreturn]] void fail(const std::string& file, int line, const std::string& what) {
    throw Failure{file + ":" + std::to_string(line) + ": " + what};
}

bool isIdentifier(const std::string& s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

bool isValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        if (c < 0x80) {
            extra = 0;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
            extra = 3;
        } else {
            return false;
        }
        if (extra > 0 && i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

// The catalogue's escapes: \n \t \\ \s. Blanks at either edge must be escaped so that they stay visible.
std::string unescape(const std::string& file, int line, const std::string& field) {
    if (field.empty()) fail(file, line, "empty text");
    if (field.front() == ' ' || field.back() == ' ')
        fail(file, line, "a blank at the edge of a text must be \\s");
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        if (i + 1 == field.size()) fail(file, line, "a text ends in a lone backslash");
        switch (field[++i]) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 's':
                out += ' ';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                fail(file, line, std::string("unknown escape \\") + field[i]);
        }
    }
    return out;
}

// Highest placeholder index {n} (n = 1..9) in a text, and the set of indexes used.
std::set<int> placeholders(const std::string& text) {
    std::set<int> used;
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == '{' && text[i + 1] >= '1' && text[i + 1] <= '9' && text[i + 2] == '}') {
            used.insert(text[i + 1] - '0');
        }
    }
    return used;
}

std::vector<Param> parseParams(const std::string& file, int line, const std::string& field) {
    if (field == "-") return {};
    std::vector<Param> params;
    for (const std::string& item : split(field, ',')) {
        const auto parts = split(item, ':');
        if (parts.size() != 2 || !isIdentifier(parts[0]) || (parts[1] != "int" && parts[1] != "text")) {
            fail(file, line, "bad parameter '" + item + "' (want name:int or name:text)");
        }
        params.push_back(Param{parts[0], parts[1] == "int"});
    }
    if (params.size() > 2) fail(file, line, "a formatter takes at most two values");
    return params;
}

void checkPlaceholders(const std::string& file, int line, const std::string& text, size_t arity,
                       const char* language) {
    const std::set<int> used = placeholders(text);
    for (int n : used) {
        if (static_cast<size_t>(n) > arity) {
            fail(file, line,
                 std::string(language) + " text uses {" + std::to_string(n) + "} beyond its " +
                     std::to_string(arity) + " value(s)");
        }
    }
    for (size_t n = 1; n <= arity; ++n) {
        if (!used.count(static_cast<int>(n))) {
            fail(file, line, std::string(language) + " text lacks {" + std::to_string(n) + "}");
        }
    }
}

std::vector<Row> readCatalogue(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) fail(file, 0, "cannot open");
    std::vector<Row> rows;
    std::set<std::string> keys;
    std::string section;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        if (!text.empty() && text.back() == '\r') fail(file, line, "carriage return (write LF line ends)");
        if (!isValidUtf8(text)) fail(file, line, "not UTF-8");
        if (text.empty()) continue;
        if (text[0] == '#') {
            section = text.size() > 2 ? text.substr(2) : std::string();
            continue;
        }
        const auto fields = split(text, '\t');
        if (fields.size() != 5)
            fail(file, line, "want 5 TAB-separated fields, found " + std::to_string(fields.size()));
        Row row;
        row.line = line;
        row.key = fields[0];
        if (!isIdentifier(row.key)) fail(file, line, "key '" + row.key + "' is not an identifier");
        if (!keys.insert(row.key).second) fail(file, line, "duplicate key '" + row.key + "'");
        if (fields[1] != "S" && fields[1] != "key") fail(file, line, "access must be S or key");
        row.accessor = fields[1] == "S";
        row.params = parseParams(file, line, fields[2]);
        row.en = unescape(file, line, fields[3]);
        row.zh = unescape(file, line, fields[4]);
        checkPlaceholders(file, line, row.en, row.params.size(), "English");
        checkPlaceholders(file, line, row.zh, row.params.size(), "Chinese");
        row.section = section;
        rows.push_back(std::move(row));
    }
    if (rows.empty()) fail(file, line, "no rows");
    return rows;
}

// A UTF-16 C++ literal for a UTF-8 text: the compiler converts the UTF-8 source characters.
std::string literal(const std::string& text) {
    std::string out = "u\"";
    for (char c : text) {
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '?':
                out += "\\?";
                break;  // never part of a trigraph
            default:
                out += c;
        }
    }
    return out + "\"";
}

// C++ keywords that a key may spell; the member gets a trailing underscore.
std::string memberName(const std::string& key) {
    static const std::set<std::string> keywords = {
        "alignas",     "alignof",   "and",        "and_eq",    "asm",      "auto",         "bitand",
        "bitor",       "bool",      "break",      "case",      "catch",    "char",         "char8_t",
        "char16_t",    "char32_t",  "class",      "compl",     "concept",  "const",        "consteval",
        "constexpr",   "constinit", "const_cast", "continue",  "co_await", "co_return",    "co_yield",
        "decltype",    "default",   "delete",     "do",        "double",   "dynamic_cast", "else",
        "enum",        "explicit",  "export",     "extern",    "false",    "float",        "for",
        "friend",      "goto",      "if",         "inline",    "int",      "long",         "mutable",
        "namespace",   "new",       "noexcept",   "not",       "not_eq",   "nullptr",      "operator",
        "or",          "or_eq",     "private",    "protected", "public",   "register",     "reinterpret_cast",
        "requires",    "return",    "short",      "signed",    "sizeof",   "static",       "static_assert",
        "static_cast", "struct",    "switch",     "template",  "this",     "thread_local", "throw",
        "true",        "try",       "typedef",    "typeid",    "typename", "union",        "unsigned",
        "using",       "virtual",   "void",       "volatile",  "wchar_t",  "while",        "xor",
        "xor_eq",      "load",      "of",         "maybeOf",   "read"};
    return keywords.count(key) ? key + "_" : key;
}

std::string commentText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            out += "\\\\";  // a comment must never end in a line splice
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out;
}

std::string signature(const Row& row, bool withClass) {
    std::string s = "QString " + std::string(withClass ? "S::" : "") + memberName(row.key) + "(";
    for (size_t i = 0; i < row.params.size(); ++i) {
        if (i) s += ", ";
        s += row.params[i].isInt ? "qint64 " : "const QString& ";
        s += row.params[i].name;
    }
    return s + ") const";
}

const char* kBanner = "// Generated by intl_gen from messages.tsv. Do not edit: edit messages.tsv.\n";

std::string makeHeader(const std::vector<Row>& rows) {
    std::ostringstream o;
    o << kBanner
      << "#pragma once\n\n"
         "#include <QString>\n"
         "#include <QStringList>\n\n"
         "class QObject;\n\n"
         "namespace intl {\n\n"
         "class MessageRegistry;\n"
         "struct LocaleId;\n\n"
         "// The accessor of the catalogue: one member per text that the screens read, named as its key\n"
         "// (a key that is a C++ keyword gets a trailing underscore). Each member carries its own English\n"
         "// text; it answers the text of the registry's current message locale, or that English text when\n"
         "// the locale has no table or the table lacks the key. Nothing is cached. UI thread only.\n"
         "class S {\n"
         "public:\n"
         "    // An accessor that reads through the given registry (which must outlive it).\n"
         "    explicit S(const MessageRegistry& registry);\n\n"
         "    // Registers the locale's table (when one fits) and makes the locale's canonical name the\n"
         "    // current message locale, also when no table fits; answers an accessor on that registry.\n"
         "    static S load(const LocaleId& locale, MessageRegistry& registry);\n"
         "    // The same on the process's registry (MessageRegistry::instance()).\n"
         "    static S load(const LocaleId& locale);\n\n"
         "    // The S of the nearest localization scope at or above the context (LocalizationScope).\n"
         "    // of() throws std::logic_error when there is none: a missing scope is a programming error.\n"
         "    static const S& of(const QObject* context);\n"
         "    static const S* maybeOf(const QObject* context);\n";
    std::string section;
    for (const Row& row : rows) {
        if (!row.accessor) continue;
        if (row.section != section) {
            section = row.section;
            o << "\n    // " << section << "\n";
        }
        o << "    " << signature(row, false) << ";  // \"" << commentText(row.en) << "\"\n";
    }
    o << "\nprivate:\n"
         "    QString read(QStringView key, QStringView english, const QStringList& values) const;\n\n"
         "    const MessageRegistry* registry_;\n"
         "};\n\n"
         "}  // namespace intl\n";
    return o.str();
}

std::string makeSource(const std::vector<Row>& rows) {
    std::ostringstream o;
    o << kBanner
      << "#include \"l10n.h\"\n\n"
         "#include \"message_registry.h\"\n\n"
         "namespace intl {\n";
    for (const Row& row : rows) {
        if (!row.accessor) continue;
        o << "\n" << signature(row, true) << " {\n";
        o << "    return read(u\"" << row.key << "\", " << literal(row.en) << ", {";
        for (size_t i = 0; i < row.params.size(); ++i) {
            if (i) o << ", ";
            o << (row.params[i].isInt ? "QString::number(" + row.params[i].name + ")" : row.params[i].name);
        }
        o << "});\n";
        o << "}\n";
    }
    o << "\n}  // namespace intl\n";
    return o.str();
}

std::vector<const Row*> sortedByKey(const std::vector<Row>& rows) {
    std::vector<const Row*> sorted;
    for (const Row& row : rows)
        sorted.push_back(&row);
    // Keys are ASCII identifiers, so byte order is the tables' code-unit order.
    std::sort(sorted.begin(), sorted.end(), [](const Row* a, const Row* b) { return a->key < b->key; });
    return sorted;
}

std::string makeTable(const std::vector<Row>& rows, bool english) {
    const char* fn = english ? "messagesEn" : "messagesZh";
    std::ostringstream o;
    o << kBanner
      << "#include \"messages_all.h\"\n\n"
         "namespace intl {\n\n"
         "namespace {\n\n"
         "// Sorted by key.\n"
         "constexpr MessageEntry kEntries[] = {\n";
    for (const Row* row : sortedByKey(rows)) {
        o << "    {u\"" << row->key << "\", " << literal(english ? row->en : row->zh) << ", "
          << row->params.size() << "},\n";
    }
    o << "};\n\n"
         "}  // namespace\n\n"
         "const MessageLookup& "
      << fn
      << "() {\n"
         "    static const MessageLookup table(kEntries);\n"
         "    return table;\n"
         "}\n\n"
         "}  // namespace intl\n";
    return o.str();
}

std::string makeKeys(const std::vector<Row>& rows) {
    std::ostringstream o;
    o << kBanner
      << "#include \"messages_all.h\"\n\n"
         "namespace intl {\n\n"
         "namespace {\n\n"
         "constexpr CatalogueKey kKeys[] = {\n";
    for (const Row* row : sortedByKey(rows)) {
        o << "    {u\"" << row->key << "\", " << row->params.size() << ", "
          << (row->accessor ? "KeyAccess::Accessor" : "KeyAccess::ByKeyOnly") << "},\n";
    }
    o << "};\n\n"
         "}  // namespace\n\n"
         "std::span<const CatalogueKey> catalogueKeys() {\n"
         "    return kKeys;\n"
         "}\n\n"
         "}  // namespace intl\n";
    return o.str();
}

void writeIfChanged(const std::string& path, const std::string& content) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == content) return;
        }
    }
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out) throw Failure{"cannot write " + tmp};
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) throw Failure{"cannot rename " + tmp + " to " + path};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: intl_gen <messages.tsv> <output folder>\n";
        return 2;
    }
    try {
        const std::vector<Row> rows = readCatalogue(argv[1]);
        const std::string dir = argv[2];
        writeIfChanged(dir + "/l10n.h", makeHeader(rows));
        writeIfChanged(dir + "/l10n.cpp", makeSource(rows));
        writeIfChanged(dir + "/messages_en.cpp", makeTable(rows, true));
        writeIfChanged(dir + "/messages_zh.cpp", makeTable(rows, false));
        writeIfChanged(dir + "/message_keys.cpp", makeKeys(rows));
    } catch (const Failure& f) {
        std::cerr << "intl_gen: " << f.message << "\n";
        return 1;
    }
    return 0;
}
