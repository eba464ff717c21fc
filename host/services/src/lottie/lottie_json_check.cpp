/*
 * Reads animation JSON once, without building a document tree, and decides whether loading it
 * would stay within the limits. Scanner walks the text by recursive descent; values hand their
 * Cost through an Element to the object or array around them, which adds it up, multiplies it or
 * sets it aside. Costs of assets are stored by id in assets_ and, because a layer may name an
 * asset that comes later in the text, resolve() expands references only after the whole text is
 * read. Pictures are measured on the way from their headers. The first failure ends the scan with
 * false.
 */
#include "lottie_json_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace host {

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();

// Items rlottie builds for a part of the file: a count, plus for each referenced asset id how many copies
// of that asset's layers.
struct Cost {
    double items = 0;
    std::unordered_map<std::string, double> refs;

    void add(Cost&& other) {
        items += other.items;
        for (auto& [id, copies] : other.refs)
            refs[id] += copies;
    }
    // References are multiplied along with the items, as each copy brings its own references: 3
    // items and one reference to an asset, scaled by 4, become 12 items and 4 copies of that
    // asset.
    void scale(double factor) {
        items *= factor;
        for (auto& [id, copies] : refs)
            copies *= factor;
    }
};

// What a value tells the array or object holding it.
struct Element {
    Cost cost;
    bool object = false;
    bool repeater = false;
    double copies = 0;  // a repeater's largest copy count
};

// Arrays whose objects rlottie builds one item each for; in the shape arrays a repeater copies the items.
bool isItemArray(std::string_view key) {
    return key == "layers" || key == "shapes" || key == "it";
}
bool isShapeArray(std::string_view key) {
    return key == "shapes" || key == "it";
}

int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

std::vector<unsigned char> decodeBase64(std::string_view text) {
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 4 * 3);
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const int digit = base64Digit(c);
        if (digit < 0) continue;  // padding, line breaks
        // Old bits are shifted out at the top of the unsigned value, which changes no result, as
        // only the low count bits are still needed. In "TWFu" the digits 19 and 22 give 1238 with
        // 12 bits, so 1238 >> 4 = 77 is written, the letter M, and 4 bits stay.
        bits = (bits << 6) | static_cast<unsigned>(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<unsigned char>((bits >> count) & 0xff));
        }
    }
    return bytes;
}

// The declared size of a PNG or JPEG picture; nothing for anything else.
std::optional<std::pair<std::int64_t, std::int64_t>> pictureSize(const std::vector<unsigned char>& b) {
    // Big-endian reads: bytes 0x04 0x38 give 4 * 256 + 56 = 1080. They do not check the length of
    // b, so the code below does that first.
    const auto u16 = [&](std::size_t i) { return std::int64_t{b[i]} << 8 | b[i + 1]; };
    const auto u32 = [&](std::size_t i) { return u16(i) << 16 | u16(i + 2); };
    static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (b.size() >= 24 && std::equal(kPng, kPng + 8, b.begin())) return std::make_pair(u32(16), u32(20));
    if (b.size() < 4 || b[0] != 0xff || b[1] != 0xd8) return std::nullopt;
    std::size_t i = 2;
    while (i + 3 < b.size()) {
        if (b[i] != 0xff) return std::nullopt;
        const unsigned char marker = b[i + 1];
        if (marker == 0xff) {
            ++i;  // fill byte
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {
            i += 2;  // markers without a length
            continue;
        }
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (i + 8 >= b.size()) return std::nullopt;
            return std::make_pair(u16(i + 7), u16(i + 5));
        }
        // The length counts its own two bytes but not the marker. Even a length of 0 moves i by 2,
        // so the loop ends.
        i += 2 + static_cast<std::size_t>(u16(i + 2));
    }
    return std::nullopt;
}

// A strict recursive-descent reading of the JSON grammar that keeps only what the limits need.
class Scanner {
  public:
    Scanner(std::string_view text, const LottieJsonCheck::Limits& limits) : text_(text), limits_(limits) {}

    bool acceptable() {
        Element root;
        if (!value("", 0, &root, nullptr)) return false;
        space();
        if (pos_ != text_.size()) return false;
        // An infinite copy count times an asset of 0 items gives NaN, so the comparison is written
        // to be true only for a number within the limit.
        const double items = resolve(root.cost, 0);
        return items <= limits_.maxItems;  // false for NaN too
    }

  private:
    bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool digitAt() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
    void space() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    // counter: while inside a member "c", the largest number under a member "k", "s" or "e" (a
    // repeater's copy count, static or keyframed).
    bool value(std::string_view key, int depth, Element* out, double* counter) {
        space();
        if (pos_ >= text_.size()) return false;
        switch (text_[pos_]) {
            case '{':
                // Only objects and arrays add to the depth. The outermost one has depth 1, so with
                // maxNesting 128 the 129th level is refused.
                return object(depth + 1, out, counter);
            case '[':
                return array(key, depth + 1, &out->cost, counter);
            case '"':
                return string(nullptr);
            case 't':
                return literal("true");
            case 'f':
                return literal("false");
            case 'n':
                return literal("null");
            default: {
                double number = 0;
                if (!readNumber(&number)) return false;
                // An array passes its own key on to its elements, so "k": [3, 7] leaves 7 in
                // *counter. The counter starts at 0, which means that negative numbers are
                // ignored.
                if (counter != nullptr && (key == "k" || key == "s" || key == "e") && !(number <= *counter))
                    *counter = number;
                return true;
            }
        }
    }

    bool object(int depth, Element* out, double* counter) {
        if (depth > limits_.maxNesting) return false;
        ++pos_;
        out->object = true;
        std::vector<std::string> refIds;
        std::optional<std::string> id;
        std::optional<Cost> layers;
        space();
        if (at('}')) {
            ++pos_;
            return true;
        }
        while (true) {
            space();
            std::string key;
            if (!at('"') || !string(&key)) return false;
            space();
            if (!at(':')) return false;
            ++pos_;
            space();
            const bool number = at('-') || digitAt();
            // These members are read here because their text matters. The same keys with another
            // kind of value, such as an object under "p", go through value() like the rest.
            if ((at('"') && (key == "ty" || key == "refId" || key == "id" || key == "p")) ||
                (number && (key == "refId" || key == "id"))) {
                // rlottie also takes an asset id written as a whole number.
                std::string text;
                double whole = 0;
                if (number ? !readNumber(&whole) : !string(&text)) return false;
                // Fractions are cut off, so 3.7 becomes "3". Numbers from 9e18 up in size,
                // infinity included, share the id "-", because converting a value that long long
                // cannot hold is undefined.
                if (number)
                    text = std::abs(whole) < 9e18 ? std::to_string(static_cast<long long>(whole)) : "-";
                if (key == "ty" && text == "rp") out->repeater = true;
                if (key == "refId") refIds.push_back(std::move(text));
                if (key == "id") id = std::move(text);
                if (key == "p" && !picture(text)) return false;
            } else {
                Element member;
                // A "c" member reports its largest count into this object's copies; other members
                // pass on the counter they were given, so deeper numbers still reach the enclosing
                // "c".
                if (!value(key, depth, &member, key == "c" ? &out->copies : counter)) return false;
                // Copied before the next line moves the cost away, as an asset's layers are needed
                // again at the end.
                if (key == "layers") layers = member.cost;
                out->cost.add(std::move(member.cost));
            }
            space();
            if (at(',')) {
                ++pos_;
                continue;
            }
            if (!at('}')) return false;
            ++pos_;
            break;
        }
        for (std::string& ref : refIds)
            out->cost.refs[ref] += 1;
        // A precomposition asset: every layer that names its id builds a copy of these layers. Ids given
        // twice count with both sets of layers.
        if (id && layers) assets_[*id].add(std::move(*layers));
        return true;
    }

    // Adds up the costs of the elements under the key the array was found at. With "shapes"
    // holding a rectangle, a fill and a repeater of 10 copies, 3 items become 30; a second
    // repeater of 5 would make it 4 * 50 = 200. For "assets" the sum is dropped, since object()
    // has already stored the layers of assets with an id in assets_.
    bool array(std::string_view key, int depth, Cost* out, double* counter) {
        if (depth > limits_.maxNesting) return false;
        ++pos_;
        double copies = 1;
        space();
        if (at(']')) {
            ++pos_;
            return true;
        }
        while (true) {
            Element element;
            if (!value(key, depth, &element, counter)) return false;
            if (isItemArray(key) && element.object) element.cost.items += 1;
            // A repeater copies the items before it; counted over the whole array, which is never less.
            if (isShapeArray(key) && element.repeater) copies *= std::max(1.0, element.copies);
            out->add(std::move(element.cost));
            space();
            if (at(',')) {
                ++pos_;
                continue;
            }
            if (!at(']')) return false;
            ++pos_;
            break;
        }
        if (copies > 1) out->scale(copies);
        // Assets are built only where a layer refers to them.
        if (key == "assets") *out = Cost{};
        return true;
    }

    // out: the decoded text, or null to check and skip it.
    bool string(std::string* out) {
        ++pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                if (out != nullptr) out->push_back(c);
                continue;
            }
            if (pos_ >= text_.size()) return false;
            const char escaped = text_[pos_++];
            char plain = 0;
            switch (escaped) {
                case '"':
                case '\\':
                case '/':
                    plain = escaped;
                    break;
                case 'b':
                    plain = '\b';
                    break;
                case 'f':
                    plain = '\f';
                    break;
                case 'n':
                    plain = '\n';
                    break;
                case 'r':
                    plain = '\r';
                    break;
                case 't':
                    plain = '\t';
                    break;
                case 'u': {
                    unsigned code = 0;
                    if (pos_ + 4 > text_.size()) return false;
                    const auto [end, error] =
                        std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, code, 16);
                    if (error != std::errc() || end != text_.data() + pos_ + 4) return false;
                    pos_ += 4;
                    if (out != nullptr) appendUtf8(out, code);
                    continue;
                }
                default:
                    return false;
            }
            if (out != nullptr) out->push_back(plain);
        }
        return false;
    }

    static void appendUtf8(std::string* out, unsigned code) {
        if (code < 0x80) {
            out->push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out->push_back(static_cast<char>(0xc0 | code >> 6));
            out->push_back(static_cast<char>(0x80 | (code & 0x3f)));
        } else {
            out->push_back(static_cast<char>(0xe0 | code >> 12));
            out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3f)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3f)));
        }
    }

    bool readNumber(double* out) {
        // The grammar is checked by hand first because from_chars() also takes words such as inf
        // and nan. A leading 0 ends the whole part, so in 01 the 1 is left over and the caller
        // refuses it.
        const std::size_t start = pos_;
        if (at('-')) ++pos_;
        if (at('0')) {
            ++pos_;
        } else if (digitAt()) {
            while (digitAt())
                ++pos_;
        } else {
            return false;
        }
        if (at('.')) {
            ++pos_;
            if (!digitAt()) return false;
            while (digitAt())
                ++pos_;
        }
        bool smallExponent = false;
        if (at('e') || at('E')) {
            ++pos_;
            smallExponent = at('-');
            if (at('+') || at('-')) ++pos_;
            if (!digitAt()) return false;
            while (digitAt())
                ++pos_;
        }
        // Independent of the C locale.
        const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, *out);
        // from_chars() leaves *out unchanged when the value does not fit, so it is set here:
        // 1e-400 counts as 0 and 1e400 as infinity, which as a copy count exceeds any finite
        // limit.
        if (error == std::errc::result_out_of_range)
            *out = smallExponent ? 0 : (text_[start] == '-' ? -kInfinite : kInfinite);
        else if (error != std::errc() || end != text_.data() + pos_)
            return false;
        return true;
    }

    bool literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // A picture named by the file: only embedded PNG or JPEG data, within the pixel budget.
    bool picture(std::string_view reference) {
        constexpr std::string_view kMarker = ";base64,";
        if (reference.substr(0, 5) != "data:") return false;
        const std::size_t data = reference.find(kMarker);
        if (data == std::string_view::npos) return false;
        const auto size = pictureSize(decodeBase64(reference.substr(data + kMarker.size())));
        // Each side is checked before the multiplication: with the default limit of 33554432 a
        // product is at most 2^50, which fits in 64 bits.
        if (!size || size->first <= 0 || size->second <= 0 || size->first > limits_.maxImagePixels ||
            size->second > limits_.maxImagePixels)
            return false;
        // The sum runs over the whole file. Two pictures of 4096 x 4096 use up the default budget
        // exactly, and one more pixel is refused.
        pixels_ += size->first * size->second;
        return pixels_ <= limits_.maxImagePixels;
    }

    // The items of a part with every asset reference expanded. A reference cycle, or references deeper
    // than the nesting limit (rlottie builds them recursively), counts as infinite.
    double resolve(const Cost& cost, int depth) {
        // If asset a holds 10 layers and asset b holds 2 that both name a, b costs 2 + 2 * 10 =
        // 22; three layers naming b then cost 3 + 3 * 22 = 69.
        double items = cost.items;
        for (const auto& [id, copies] : cost.refs) {
            const double asset = assetItems(id, depth + 1);
            items += copies * asset;
        }
        return items;
    }
    double assetItems(const std::string& id, int depth) {
        // Each finished asset is remembered, so assets that many others share are worked out once
        // and not again on every path to them.
        if (auto known = resolved_.find(id); known != resolved_.end()) return known->second;
        // An id already in visiting_ is still being expanded further up, which makes a cycle.
        if (depth > limits_.maxNesting || !visiting_.insert(id).second) return kInfinite;
        auto asset = assets_.find(id);
        // An id without a stored asset adds nothing beyond the layer that names it. The recursion
        // does not insert into assets_, so the iterator stays valid.
        const double items = asset == assets_.end() ? 0 : resolve(asset->second, depth);
        visiting_.erase(id);
        resolved_[id] = items;
        return items;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    // A reference, so the caller's Limits must outlive the scanner.
    const LottieJsonCheck::Limits& limits_;
    std::int64_t pixels_ = 0;
    std::unordered_map<std::string, Cost> assets_;
    std::unordered_map<std::string, double> resolved_;
    std::unordered_set<std::string> visiting_;
};

}  // namespace

bool LottieJsonCheck::acceptable(std::string_view json, const Limits& limits) {
    return Scanner(json, limits).acceptable();
}

}  // namespace host
