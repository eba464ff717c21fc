#include "works/works_xml_canonical.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "works/works_error.h"
#include "works/works_xml_entries.h"

namespace cutloom {

namespace {

// The text leaves the writer's form; the general reader takes over.
struct NotCanonical {};

constexpr bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The writer's escapes: the five named ones and two-digit references to control characters.
std::string unescaped(std::string_view raw) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string text;
    text.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        if (raw[i] != '&') {
            text += raw[i++];
            continue;
        }
        const std::string_view rest = raw.substr(i);
        bool done = false;
        for (const auto& [entity, c] : kNamed)
            if (rest.substr(0, entity.size()) == entity) {
                text += c;
                i += entity.size();
                done = true;
                break;
            }
        if (done) continue;
        // "&#N;" with one to three decimal digits, 1 to 127.
        if (rest.size() < 4 || rest[1] != '#') throw NotCanonical{};
        std::size_t at = 2;
        int value = 0;
        while (at < rest.size() && at < 5 && rest[at] >= '0' && rest[at] <= '9')
            value = value * 10 + (rest[at++] - '0');
        if (at == 2 || at >= rest.size() || rest[at] != ';' || value < 1 || value > 127) throw NotCanonical{};
        text += static_cast<char>(value);
        i += at + 1;
    }
    return text;
}

// What ends a run of plain bytes: in text, "<", "&" and control characters but tab and line feed; in a name,
// anything but letters, digits and "_".
struct Classes {
    bool text[256] = {};
    bool name[256] = {};
    constexpr Classes() {
        for (int c = 0; c < 256; ++c) {
            text[c] = c == '<' || c == '&' || (c < 0x20 && c != '\t' && c != '\n');
            name[c] = !(isLetter(static_cast<char>(c)) || (c >= '0' && c <= '9') || c == '_');
        }
    }
};
constexpr Classes kClasses;

// Whether any byte is below 0x20 or "&", eight at a time: texts are mostly plain, and then the bytes need not
// be looked at one by one.
bool mayHoldSpecial(std::string_view text) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        const std::uint64_t ampersands = word ^ (kOnes * '&');
        // A zero byte of either, or a byte below 0x20 (the test is exact for "any").
        if (((word - kOnes * 0x20) & ~word & kHigh) || ((ampersands - kOnes) & ~ampersands & kHigh))
            return true;
    }
    for (; i < text.size(); ++i)
        if (kClasses.text[static_cast<unsigned char>(text[i])]) return true;
    return false;
}

// Whether n bytes are equal; names are short, and two overlapping word loads beat a call.
bool sameBytes(const char* a, const char* b, std::size_t n) {
    if (n < 8 || n > 16) return std::memcmp(a, b, n) == 0;
    std::uint64_t x[2];
    std::uint64_t y[2];
    std::memcpy(&x[0], a, 8);
    std::memcpy(&y[0], b, 8);
    std::memcpy(&x[1], a + n - 8, 8);
    std::memcpy(&y[1], b + n - 8, 8);
    return x[0] == y[0] && x[1] == y[1];
}

class Scanner {
  public:
    explicit Scanner(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    bool done() const { return at_ == end_; }
    // Literals compare in line; names read from the text through memcmp.
    template <std::size_t N>
    bool consume(const char (&literal)[N]) {
        constexpr std::size_t size = N - 1;
        if (static_cast<std::size_t>(end_ - at_) < size || std::memcmp(at_, literal, size) != 0) return false;
        at_ += size;
        return true;
    }
    template <std::size_t N>
    void expect(const char (&literal)[N]) {
        if (!consume(literal)) throw NotCanonical{};
    }
    void expect(std::string_view name) {
        if (static_cast<std::size_t>(end_ - at_) < name.size() || !sameBytes(at_, name.data(), name.size()))
            throw NotCanonical{};
        at_ += name.size();
    }
    // The name when the text continues with it and the name ends there.
    bool consumeName(std::string_view name) {
        if (static_cast<std::size_t>(end_ - at_) <= name.size() || !sameBytes(at_, name.data(), name.size()))
            return false;
        const char next = at_[name.size()];
        if (next != '>' && next != '/') return false;
        at_ += name.size();
        return true;
    }
    // Letters, digits and "_", starting with a letter.
    std::string_view name() {
        const char* from = at_;
        const char* p = at_;
        while (p < end_ && !kClasses.name[static_cast<unsigned char>(*p)])
            ++p;
        if (p == from || !isLetter(*from)) throw NotCanonical{};
        at_ = p;
        return {from, static_cast<std::size_t>(p - from)};
    }
    // Text up to the next "<", unescaped into the fields' storage when it holds an escape. A carriage return
    // (which the XML library turns into a line feed) and other control characters leave the writer's form.
    std::string_view text(WorksXmlFields& fields, bool wanted) {
        const char* from = at_;
        const auto* end =
            static_cast<const char*>(std::memchr(from, '<', static_cast<std::size_t>(end_ - from)));
        if (!end) throw NotCanonical{};
        at_ = end;
        const std::string_view raw(from, static_cast<std::size_t>(end - from));
        if (!mayHoldSpecial(raw)) return raw;
        bool escaped = false;
        for (const char c : raw) {
            if (!kClasses.text[static_cast<unsigned char>(c)]) continue;
            if (c != '&') throw NotCanonical{};
            escaped = true;
        }
        // The text of a name not asked for (or asked for already) is dropped unread.
        return escaped && wanted ? fields.keep(unescaped(raw)) : raw;
    }
    // An attribute's value after its opening quote, up to the closing one, which is passed: no escapes and no
    // control characters (which the XML library would turn into spaces).
    std::string_view attributeValue() {
        const char* from = at_;
        for (; at_ < end_ && *at_ != '"'; ++at_) {
            const auto c = static_cast<unsigned char>(*at_);
            if (c < 0x20 || c == '<' || c == '&') throw NotCanonical{};
        }
        if (at_ == end_) throw NotCanonical{};
        const std::string_view value(from, static_cast<std::size_t>(at_ - from));
        ++at_;
        return value;
    }

  private:
    const char* at_;
    const char* end_;
};

// The child names of the last entry of a kind, in order, with their keys (views into the text): the next
// entry of the kind nearly always has the same, and then each name is compared rather than scanned and looked
// up.
using Pattern = std::vector<std::pair<std::string_view, WorksXmlKey>>;
constexpr std::size_t kPatternLength = 64;  // a slice has some thirty children; a file may hold any number

// The children of an entry element whose "<name" was read: each "<key>text</key>" or "<key/>".
void readFields(Scanner& in, std::string_view element, WorksXmlFields& fields, Pattern& pattern) {
    if (in.consume("/>")) return;
    in.expect(">");
    for (std::size_t index = 0;; ++index) {
        in.expect("<");
        if (in.consume("/")) {
            in.expect(element);
            in.expect(">");
            return;
        }
        std::string_view name;
        WorksXmlKey key = WorksXmlKey::none;
        if (index < pattern.size() && in.consumeName(pattern[index].first)) {
            std::tie(name, key) = pattern[index];
        } else {
            name = in.name();
            key = worksXmlKeyOf(name);
            if (index < kPatternLength) {
                pattern.resize(index);
                pattern.emplace_back(name, key);
            }
        }
        if (in.consume("/>")) {
            fields.set(key, {});
            continue;
        }
        in.expect(">");
        const std::string_view value = in.text(fields, fields.wants(key));
        in.expect("</");
        in.expect(name);
        in.expect(">");
        fields.set(key, value);
    }
}

// Patterns of the entry kinds.
struct Patterns {
    Pattern scene;
    Pattern material;
    Pattern slice;
    Pattern transition;
};

void readRoot(Scanner& in, WorksDocument& document) {
    in.expect("<KivoEdit");
    bool version = false;
    bool archived = false;
    while (in.consume(" ")) {
        const std::string_view name = in.name();
        in.expect("=\"");
        const std::string_view value = in.attributeValue();
        if (name == "Version" && !version) {
            version = true;
            document.version = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
        } else if (name == "Archived" && !archived) {
            archived = true;
            document.archived = value == "1";
        } else {
            throw NotCanonical{};
        }
    }
    if (!version || !document.versionSupported()) throw NotCanonical{};
    in.expect(">");
}

void readTimeline(Scanner& in, WorksDocument& document, works_xml::Reading& reading, Patterns& patterns) {
    in.expect("<Timeline>");
    while (in.consume("<classify")) {
        reading.tracks.count();
        in.expect(" type=\"");
        const std::string_view type = in.attributeValue();
        in.expect(" row=\"");
        const std::string_view row = in.attributeValue();
        // Slices of a track that is skipped are neither counted nor read, as in the general reader.
        std::optional<WorksTrack> track = works_xml::trackOf(type, row);
        if (!in.consume("/>")) {
            in.expect(">");
            while (!in.consume("</classify>")) {
                in.expect("<sourceItem");
                WorksXmlFields fields;
                readFields(in, "sourceItem", fields, patterns.slice);
                if (!track) continue;
                reading.slices.count();
                works_xml::readSlice(fields, *track, reading, document.repairs);
            }
        }
        if (track) document.tracks.push_back(std::move(*track));
    }
    in.expect("<Trans");
    if (!in.consume("/>")) {
        in.expect(">");
        while (!in.consume("</Trans>")) {
            in.expect("<TransItem");
            reading.transitions.count();
            WorksXmlFields fields;
            readFields(in, "TransItem", fields, patterns.transition);
            works_xml::readTransition(fields, document);
        }
    }
    in.expect("</Timeline>");
    works_xml::sortTracks(document);
}

WorksDocument read(std::string_view text, const std::atomic<bool>* stop) {
    Scanner in(text);
    WorksDocument document;
    works_xml::Reading reading(stop);
    Patterns patterns;
    readRoot(in, document);

    in.expect("<Render><scene");
    WorksXmlFields scene;
    readFields(in, "scene", scene, patterns.scene);
    in.expect("</Render>");
    works_xml::readScene(scene, document);

    in.expect("<Resource");
    document.hasResource = true;
    if (!in.consume("/>")) {
        in.expect(">");
        while (!in.consume("</Resource>")) {
            in.expect("<MaterialData");
            reading.materials.count();
            WorksXmlFields fields;
            readFields(in, "MaterialData", fields, patterns.material);
            works_xml::readMaterial(fields, document);
        }
    }

    readTimeline(in, document, reading, patterns);
    in.expect("</KivoEdit>");
    if (!in.done()) throw NotCanonical{};
    return document;
}

}  // namespace

std::optional<WorksDocument> parseCanonicalWorksXml(std::string_view text, const std::atomic<bool>* stop) {
    try {
        return read(text, stop);
    } catch (const NotCanonical&) {
        return std::nullopt;
    } catch (const WorksCancelled&) {
        throw;
    } catch (const WorksError&) {
        return std::nullopt;
    }
}

}  // namespace cutloom
