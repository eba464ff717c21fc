#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QRectF>
#include <QSizeF>
#include <QString>

#include "drawable/edit_types.h"

namespace cutloom {

// The text forms of values in project files, shared by the writer, the reader and the legacy converter.
// Numbers are written and parsed without the C locale (a German locale must not turn 1.5 into "1,5").

// A font as project files describe it.
struct FontInfo {
    QString family;
    int size = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    friend bool operator==(const FontInfo&, const FontInfo&) = default;
};

// "#RRGGBB" in upper case; alpha is not written. Colours are 32-bit ARGB.
QString colorToHexString(std::uint32_t argb);
// One leading "#" dropped; six digits are opaque (alpha FF), eight carry alpha first; any other length is
// taken as it stands, missing high digits counting as 0. Raises WorksError for a character that is not a
// hexadecimal digit, for the empty text and for more than eight digits.
std::uint32_t parseColor(const QString& text);
// The same from UTF-8, none where parseColor raises.
std::optional<std::uint32_t> parseColorUtf8(std::string_view text);

// The ten-field font string "family,size,-1,5,weight,italic,underline,strikeOut,0,0" (weight 75 bold, else
// 50). Raises WorksError for a family holding ",", which the string could not carry back.
QString fontInfoToString(const FontInfo& font);
// Exactly ten fields, with size, weight and the three flags decimal integers; otherwise none.
std::optional<FontInfo> str2FontInfo(const QString& text);
std::optional<FontInfo> str2FontInfoUtf8(std::string_view text);

// "x: X, y: Y, width: W, height: H", each number rounded half away from zero.
QString rectText(double x, double y, double width, double height);
std::string rectTextUtf8(double x, double y, double width, double height);
// "width: W, height: H", likewise.
QString originSizeText(double width, double height);
std::string originSizeTextUtf8(double width, double height);
// Pieces split at ",", each "key: number" with any white space around; x, y, width and height all present
// (a later duplicate replaces an earlier one, other keys are ignored). The rectangle (x, y, x + width,
// y + height), or none when the text does not have that form or a number is not finite.
std::optional<QRectF> readRect(const QString& text);
std::optional<QRectF> readRectUtf8(std::string_view text);
// The same pieces with width and height all present: the size, or none.
std::optional<QSizeF> readOriginSizeUtf8(std::string_view text);

// Decimal integers as project files hold them: an optional sign and digits, white space around allowed; none
// for anything else and for values beyond 64 bits.
std::optional<std::int64_t> parseInteger(std::string_view text);
// A real in the C locale's form; none when the text is not one number or it is not finite.
std::optional<double> parseReal(std::string_view text);
// A number in any form a person or another program may write where an integer belongs: an integer, 12.5,
// 1e20, "inf" (a magnitude beyond a double is infinite, one below it 0); none for "nan" and for a text that
// is no number.
std::optional<double> parseNumber(std::string_view text);
// Half away from zero, saturating at +-2^53 (NaN gives 0): model values are written without undefined
// conversions whatever they hold.
std::int64_t roundToInteger(double value);
std::string integerText(std::int64_t value);

// The kind flags: image 1, video 2, audio 4, text (and subtitle materials) 8, music 16; 0 for any other kind
// when writing, the unknown kind (or none) for any other flag when reading.
int kindFlag(EditTrackType type);
int kindFlag(EditSliceType type);
int kindFlag(EditMaterialType type);
EditTrackType trackTypeOfFlag(std::int64_t flag);
EditSliceType sliceTypeOfFlag(std::int64_t flag);
EditMaterialType materialTypeOfFlag(std::int64_t flag);

}  // namespace cutloom
