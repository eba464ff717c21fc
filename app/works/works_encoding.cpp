#include "works/works_encoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <system_error>

#include <QStringList>

#include "works/works_error.h"

namespace cutloom {

namespace {

constexpr double kRoundLimit = 9007199254740992.0;  // 2^53

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// A whole field of the font string as a decimal integer within int.
std::optional<int> fontField(const QString& field) {
    const QByteArray bytes = field.toUtf8();
    const std::optional<std::int64_t> value = parseInteger(std::string_view(bytes.constData(), bytes.size()));
    if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace

QString colorToHexString(std::uint32_t argb) {
    return QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

std::uint32_t parseColor(const QString& text) {
    QString digits = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
    if (digits.size() == 6) digits.prepend(QStringLiteral("FF"));
    if (digits.isEmpty() || digits.size() > 16)
        throw WorksError("not a colour: \"" + text.toStdString() + "\"");
    std::uint64_t value = 0;
    for (const QChar c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0) throw WorksError("not a colour: \"" + text.toStdString() + "\"");
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
}

QString fontInfoToString(const FontInfo& font) {
    if (font.family.contains(QLatin1Char(',')))
        throw WorksError("the font family \"" + font.family.toStdString() +
                         "\" holds a comma, which a project file cannot keep");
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
    return FontInfo{fields[0], *size, *weight == 75, *italic == 1, *underline == 1, *strikeOut == 1};
}

QString rectText(double x, double y, double width, double height) {
    return QStringLiteral("x: %1, y: %2, width: %3, height: %4")
        .arg(roundToInteger(x))
        .arg(roundToInteger(y))
        .arg(roundToInteger(width))
        .arg(roundToInteger(height));
}

QString originSizeText(double width, double height) {
    return QStringLiteral("width: %1, height: %2").arg(roundToInteger(width)).arg(roundToInteger(height));
}

std::optional<QRectF> readRect(const QString& text) {
    std::map<QString, double> values;
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QStringList parts = piece.split(QLatin1Char(':'));
        if (parts.size() != 2) return std::nullopt;
        const QByteArray number = parts[1].trimmed().toUtf8();
        const std::optional<double> value = parseReal(std::string_view(number.constData(), number.size()));
        if (!value) return std::nullopt;
        values[parts[0].trimmed()] = *value;
    }
    const auto x = values.find(QStringLiteral("x"));
    const auto y = values.find(QStringLiteral("y"));
    const auto width = values.find(QStringLiteral("width"));
    const auto height = values.find(QStringLiteral("height"));
    if (x == values.end() || y == values.end() || width == values.end() || height == values.end())
        return std::nullopt;
    return QRectF(x->second, y->second, width->second, height->second);
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<double> parseReal(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::int64_t roundToInteger(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<std::int64_t>(std::round(std::clamp(value, -kRoundLimit, kRoundLimit)));
}

std::string integerText(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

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

EditTrackType trackTypeOfFlag(std::int64_t flag) {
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
