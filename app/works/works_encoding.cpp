/*
 * Turns colours, fonts, rectangles, sizes, numbers and kinds into the strings or flags a project
 * file holds, and back. Rectangles and sizes are written through roundToInteger and integerText,
 * and read by splitting into keyed pieces whose numbers go through parseReal; font fields go
 * through parseInteger. Text that a reader refuses comes back as an empty optional, except in
 * parseColor, which throws WorksError. Where a reader has both a QString and a UTF-8 form, the two
 * must accept the same text and give the same value. Nothing here keeps state, so calls may come
 * in any order.
 */
#include "works/works_encoding.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include <QStringList>

#include "works/works_error.h"

namespace cutloom {

namespace {

// Doubles hold every whole number up to this limit exactly, and it lies well inside int64, so the
// cast in roundToInteger cannot overflow.
constexpr double kRoundLimit = 9007199254740992.0;  // 2^53

// A fixed set, independent of the locale; std::isspace is also undefined for the negative values
// that UTF-8 bytes have where char is signed.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The result is a view into the caller's characters and lives only as long as they do. Text of
// white space alone becomes empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

int hexDigit(char16_t u) {
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// Digits of a colour, "#" already dropped, as parseColor reads them; none for what it refuses.
template <typename Char>
std::optional<std::uint32_t> colorDigits(const Char* digits, std::size_t size) {
    std::uint64_t value = 0;
    // Six digits carry no alpha, so 0xFF is put in front: six shifts of four bits move it to the
    // top byte, and "FF8000" gives 0xFFFF8000. Other lengths get no such start, so "F00" gives
    // 0x00000F00 with alpha 0.
    if (size == 6) value = 0xFF;
    // Sixteen hex digits fill the 64-bit value exactly; one more would push the first digit out.
    if (size == 0 || size > 16) return std::nullopt;
    for (std::size_t i = 0; i < size; ++i) {
        // A byte of a multi-byte UTF-8 character lands outside the ASCII ranges whether char is
        // signed or not, so hexDigit refuses it.
        const int digit = hexDigit(static_cast<char16_t>(digits[i]));
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    // Of more than eight digits the last eight count: "123456789" gives 0x23456789.
    return static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
}

// A whole field of the font string as a decimal integer within int.
std::optional<int> fontField(const QString& field) {
    const QByteArray bytes = field.toUtf8();
    const std::optional<std::int64_t> value = parseInteger(std::string_view(bytes.constData(), bytes.size()));
    // The range is checked before narrowing, since a plain cast would turn 4294967308 into 12.
    if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
    return static_cast<int>(*value);
}

// A whole number of up to 15 digits with an optional "-" at the start of the text, taken off it; exact as a
// double, and "-0" negative zero as the general conversion reads it.
std::optional<double> takeWhole(std::string_view& text) {
    const bool negative = !text.empty() && text.front() == '-';
    std::size_t at = negative ? 1 : 0;
    std::int64_t whole = 0;
    // Reading stops after 17 characters, so the sum stays far below the int64 limit. A run of 16
    // or more digits is still noticed and refused below, because not every such number is exact as
    // a double.
    while (at < text.size() && at < 17 && text[at] >= '0' && text[at] <= '9')
        whole = whole * 10 + (text[at++] - '0');
    const std::size_t digits = at - (negative ? 1 : 0);
    if (digits == 0 || digits > 15) return std::nullopt;
    // Only success shortens the view. The caller must check what is left: "1.5" gives 1 and leaves
    // ".5".
    text.remove_prefix(at);
    const double value = static_cast<double>(whole);
    return negative ? -value : value;
}

// The writer's own form "x: X, y: Y, width: W, height: H" with whole numbers (nearly every rectangle read),
// without splitting it; none for any other text, which the general reading then takes.
std::optional<QRectF> writtenRect(std::string_view text) {
    // The separators belong to the keys, so matching the next key also proves that the number
    // before it was complete. In "x: 1.5, y: 2" the rest after the first number is ".5, y: 2",
    // which does not begin with ", y: ", and the text is left to the general reading.
    static constexpr std::string_view kKeys[] = {"x: ", ", y: ", ", width: ", ", height: "};
    double values[4];
    for (std::size_t i = 0; i < 4; ++i) {
        if (text.substr(0, kKeys[i].size()) != kKeys[i]) return std::nullopt;
        text.remove_prefix(kKeys[i].size());
        const std::optional<double> value = takeWhole(text);
        if (!value) return std::nullopt;
        values[i] = *value;
    }
    if (!text.empty()) return std::nullopt;
    return QRectF(values[0], values[1], values[2], values[3]);
}

// Pieces split at ",", each "key: number" with any white space around, every key of `keys` present (a later
// duplicate replaces an earlier one, other keys are ignored); the numbers in the order of `keys`. False when
// the text does not have that form or a number is not finite.
template <std::size_t N>
bool keyedNumbers(std::string_view text, const std::string_view (&keys)[N], std::array<double, N>& values) {
    std::array<bool, N> found{};
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = text.substr(0, comma);
        const std::size_t colon = piece.find(':');
        // An empty piece has no colon, so empty text and a trailing comma are refused here too.
        if (colon == std::string_view::npos || piece.find(':', colon + 1) != std::string_view::npos)
            return false;
        // The number is read before the key is compared, so a bad number refuses the whole text
        // even under a key that would be ignored.
        const std::optional<double> value = parseReal(piece.substr(colon + 1));
        if (!value) return false;
        const std::string_view key = trimmed(piece.substr(0, colon));
        for (std::size_t i = 0; i < N; ++i)
            if (key == keys[i]) {
                values[i] = *value;
                found[i] = true;
            }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    // When this is false, values may already hold some of the numbers, so the caller must discard
    // them.
    return std::all_of(found.begin(), found.end(), [](bool present) { return present; });
}

}  // namespace

// The alpha byte is masked off and the rest padded to six digits: 0x80000A0F becomes "#000A0F",
// which parseColor reads back as 0xFF000A0F. An alpha that matters has to be stored separately.
QString colorToHexString(std::uint32_t argb) {
    return QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

std::uint32_t parseColor(const QString& text) {
    // Only one "#" is dropped; a second one is no hex digit and makes the text fail, as does a "#"
    // with nothing after it.
    const qsizetype skip = text.startsWith(QLatin1Char('#')) ? 1 : 0;
    const std::optional<std::uint32_t> value =
        colorDigits(text.utf16() + skip, static_cast<std::size_t>(text.size() - skip));
    if (!value) throw WorksError("not a colour: \"" + text.toStdString() + "\"");
    return *value;
}

std::optional<std::uint32_t> parseColorUtf8(std::string_view text) {
    // A digit is ASCII, so counting bytes instead of UTF-16 units changes no accepted text.
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    return colorDigits(text.data(), text.size());
}

QString fontInfoToString(const FontInfo& font) {
    // A comma in the family would add an eleventh field, and str2FontInfo accepts exactly ten.
    if (font.family.contains(QLatin1Char(',')))
        throw WorksError("the font family \"" + font.family.toStdString() +
                         "\" holds a comma, which a project file cannot keep");
    // A bold, underlined Arial of size 12 becomes "Arial,12,-1,5,75,0,1,0,0,0". The order must
    // match the field indexes used in str2FontInfo and str2FontInfoUtf8.
    return font.family + QLatin1Char(',') + QString::number(font.size) + QStringLiteral(",-1,5,") +
           (font.bold ? QStringLiteral("75") : QStringLiteral("50")) + QLatin1Char(',') +
           (font.italic ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char(',') +
           (font.underline ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char(',') +
           (font.strikeOut ? QLatin1Char('1') : QLatin1Char('0')) + QStringLiteral(",0,0");
}

std::optional<FontInfo> str2FontInfo(const QString& text) {
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 10) return std::nullopt;
    const std::optional<int> size = fontField(fields[1]);
    const std::optional<int> weight = fontField(fields[4]);
    const std::optional<int> italic = fontField(fields[5]);
    const std::optional<int> underline = fontField(fields[6]);
    const std::optional<int> strikeOut = fontField(fields[7]);
    if (!size || !weight || !italic || !underline || !strikeOut) return std::nullopt;
    // Just the exact values set a style: a weight of 63 is not bold, and an italic field of 2 is
    // not italic. The fields at 2, 3, 8 and 9 are neither checked nor kept.
    return FontInfo{fields[0], *size, *weight == 75, *italic == 1, *underline == 1, *strikeOut == 1};
}

std::optional<FontInfo> str2FontInfoUtf8(std::string_view text) {
    // Beyond ASCII the family is decoded as part of the whole text, as str2FontInfo sees it.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return str2FontInfo(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    std::string_view fields[10];
    std::size_t count = 0;
    for (;;) {
        const std::size_t comma = text.find(',');
        // Checked before storing, so an eleventh field is refused instead of being written past
        // the array.
        if (count == 10) return std::nullopt;
        fields[count++] = text.substr(0, comma);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (count != 10) return std::nullopt;
    int numbers[5];
    static constexpr std::size_t kNumeric[] = {1, 4, 5, 6, 7};  // size, weight, italic, underline, strikeOut
    for (std::size_t i = 0; i < 5; ++i) {
        const std::optional<std::int64_t> value = parseInteger(fields[kNumeric[i]]);
        if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
        numbers[i] = static_cast<int>(*value);
    }
    // The text is pure ASCII at this point, where Latin-1 and UTF-8 decode alike.
    return FontInfo{QString::fromLatin1(fields[0].data(), static_cast<qsizetype>(fields[0].size())),
                    numbers[0],
                    numbers[1] == 75,
                    numbers[2] == 1,
                    numbers[3] == 1,
                    numbers[4] == 1};
}

// Fractions are rounded away: x 10.4 is written as "x: 10". The spelling must stay that of the
// keys in writtenRect, or reading falls back to the slower general form.
std::string rectTextUtf8(double x, double y, double width, double height) {
    return "x: " + integerText(roundToInteger(x)) + ", y: " + integerText(roundToInteger(y)) +
           ", width: " + integerText(roundToInteger(width)) +
           ", height: " + integerText(roundToInteger(height));
}

std::string originSizeTextUtf8(double width, double height) {
    return "width: " + integerText(roundToInteger(width)) +
           ", height: " + integerText(roundToInteger(height));
}

QString rectText(double x, double y, double width, double height) {
    return QString::fromStdString(rectTextUtf8(x, y, width, height));
}

QString originSizeText(double width, double height) {
    return QString::fromStdString(originSizeTextUtf8(width, height));
}

std::optional<QRectF> readRect(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return readRectUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::optional<QRectF> readRectUtf8(std::string_view text) {
    // writtenRect works on its own copy of the view, so after a failure the whole text is still
    // here for keyedNumbers, which also takes fractions, other key orders and extra white space.
    if (const std::optional<QRectF> written = writtenRect(text)) return written;
    static constexpr std::string_view kKeys[] = {"x", "y", "width", "height"};
    std::array<double, 4> values{};
    if (!keyedNumbers(text, kKeys, values)) return std::nullopt;
    return QRectF(values[0], values[1], values[2], values[3]);
}

// Zero and negative sizes pass, so a caller that needs bounds has to check them itself.
std::optional<QSizeF> readOriginSizeUtf8(std::string_view text) {
    static constexpr std::string_view kKeys[] = {"width", "height"};
    std::array<double, 2> values{};
    if (!keyedNumbers(text, kKeys, values)) return std::nullopt;
    return QSizeF(values[0], values[1]);
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    // Nearly every number in a file: an optional "-" and up to 18 digits, which cannot overflow.
    if (!text.empty() && text.size() <= 19) {
        const bool negative = text.front() == '-';
        const std::string_view digits = text.substr(negative ? 1 : 0);
        if (!digits.empty() && digits.size() <= 18 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            std::int64_t value = 0;
            for (const char c : digits)
                value = value * 10 + (c - '0');
            return negative ? -value : value;
        }
    }
    // Longer numbers, surrounding white space, a leading "+" and malformed text arrive here;
    // from_chars reports overflow as an error, which gives none.
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // from_chars takes a minus but no plus, so without this check "+-5" would be read as -5.
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing the end refuses text that only begins with a number, such as "12px" or "5.0".
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<double> parseReal(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // Nearly every number in a file is whole: no need for the general conversion.
    std::string_view rest = text;
    // A copy is consumed, because for "12.5" takeWhole removes the "12" that the general
    // conversion below still needs.
    if (const std::optional<double> whole = takeWhole(rest); whole && rest.empty()) return whole;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also understands "inf" and "nan", hence the finite check; a number out of range,
    // such as "1e999", is refused as well.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Unlike parseReal this lets infinity through: "inf" and "1e999" give infinity and "1e-999" gives
// 0, while NaN and malformed text give none.
std::optional<double> parseNumber(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // This comes before the range check because from_chars consumes the whole number even when it
    // is out of range, so "1e999x" is still refused.
    if (end != text.data() + text.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: which one, its exponent's sign says.
        const std::size_t exponent = text.find_first_of("eE");
        const bool tiny =
            exponent != std::string_view::npos && exponent + 1 < text.size() && text[exponent + 1] == '-';
        const bool negative = text.front() == '-';
        if (tiny) return 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    if (error != std::errc() || std::isnan(value)) return std::nullopt;
    return value;
}

std::int64_t roundToInteger(double value) {
    // Casting NaN to an integer is undefined, and the clamp below would let it through; infinities
    // are clamped to the limit.
    if (std::isnan(value)) return 0;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<std::int64_t>(std::round(std::clamp(value, -kRoundLimit, kRoundLimit)));
}

std::string integerText(std::int64_t value) {
    // The longest int64 takes 20 characters with its sign, so the conversion cannot run out of
    // room. to_chars adds no terminator, so the length comes from the returned pointer.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The three overloads share one numbering, and the OfFlag functions below are their inverses; a
// change to a number must be made in all of them, and files already written would then read
// differently. A kind without a flag gives 0.
int kindFlag(EditTrackType type) {
    switch (type) {
        case EditTrackType::image:
            return 1;
        case EditTrackType::video:
            return 2;
        case EditTrackType::audio:
            return 4;
        case EditTrackType::text:
            return 8;
        case EditTrackType::music:
            return 16;
        default:
            return 0;
    }
}

int kindFlag(EditSliceType type) {
    switch (type) {
        case EditSliceType::image:
            return 1;
        case EditSliceType::video:
            return 2;
        case EditSliceType::audio:
            return 4;
        case EditSliceType::text:
            return 8;
        case EditSliceType::music:
            return 16;
        default:
            return 0;
    }
}

// A subtitle material shares 8 with the text kind of tracks and slices.
int kindFlag(EditMaterialType type) {
    switch (type) {
        case EditMaterialType::image:
            return 1;
        case EditMaterialType::video:
            return 2;
        case EditMaterialType::audio:
            return 4;
        case EditMaterialType::subtitle:
            return 8;
        case EditMaterialType::music:
            return 16;
        default:
            return 0;
    }
}

// The flag is one value and not a set of bits: 3 is not read as image and video but gives unknow,
// as 0 does.
EditTrackType trackTypeOfFlag(std::int64_t flag) {
    // The switch works on the full 64 bits; cut to 32, 4294967297 would pass for 1.
    switch (flag) {
        case 1:
            return EditTrackType::image;
        case 2:
            return EditTrackType::video;
        case 4:
            return EditTrackType::audio;
        case 8:
            return EditTrackType::text;
        case 16:
            return EditTrackType::music;
        default:
            return EditTrackType::unknow;
    }
}

EditSliceType sliceTypeOfFlag(std::int64_t flag) {
    switch (flag) {
        case 1:
            return EditSliceType::image;
        case 2:
            return EditSliceType::video;
        case 4:
            return EditSliceType::audio;
        case 8:
            return EditSliceType::text;
        case 16:
            return EditSliceType::music;
        default:
            return EditSliceType::unknow;
    }
}

// An unmatched flag gives none here, the default type of a WorksMaterial, so the caller can tell
// it from a real kind.
EditMaterialType materialTypeOfFlag(std::int64_t flag) {
    switch (flag) {
        case 1:
            return EditMaterialType::image;
        case 2:
            return EditMaterialType::video;
        case 4:
            return EditMaterialType::audio;
        case 8:
            return EditMaterialType::subtitle;
        case 16:
            return EditMaterialType::music;
        default:
            return EditMaterialType::none;
    }
}

}  // namespace cutloom
