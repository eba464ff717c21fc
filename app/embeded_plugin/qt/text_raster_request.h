#pragma once

#include <QString>

#include <cstdint>
#include <limits>

namespace cutloom {

// Everything one subtitle picture depends on: the text slice fills it in and the rasterizer draws it, on the
// GUI thread directly or through the GUI thread's proxy port. Colours are 32-bit ARGB; where an alpha of
// its own is given, it replaces the colour's alpha. Sizes are in scene pixels. Plain values: it crosses
// threads as a copy (TextRasterMessage).
struct TextRasterRequest {
    // The picture's size before rounding; it grows to the font size's height when the font is taller.
    double canvasWidth = 0;
    double canvasHeight = 0;
    QString text;  // may hold line breaks
    QString fontFamily;
    double fontSize = 0;                                        // pixels
    double maxWidth = std::numeric_limits<double>::infinity();  // lines wrap at this width
    std::uint32_t textColor = 0xFF000000;
    int textAlpha = 255;  // 0..255
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::uint32_t backgroundColor = 0xFF000000;
    int backgroundAlpha = 0;  // 0..255; the background is filled even at 0
    bool border = false;
    int borderWidth = 2;
    std::uint32_t borderColor = 0xFF000000;  // used with its own alpha
    bool outline = false;
    int outlineWidth = 1;
    std::uint32_t outlineColor = 0xFF000000;
    int outlineAlpha = 255;  // 0..255

    bool operator==(const TextRasterRequest&) const = default;
};

// The size of a subtitle's text in its widest style (bold, italic, underlined and struck through), for the
// slice's first item size.
struct TextMeasureRequest {
    QString text;
    QString fontFamily;
    bool italic = false;  // adds 0.8 x the font size to the width
    double fontSize = 0;  // pixels
    double maxWidth = std::numeric_limits<double>::infinity();
};

}  // namespace cutloom
