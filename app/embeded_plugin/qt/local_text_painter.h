#pragma once

#include <QImage>
#include <QSize>

#include <optional>

#include "embedder/value.h"
#include "embeded_plugin/qt/text_rasterizer.h"

namespace cutloom {

// Draws subtitle pictures with the toolkit's text layout: the GUI thread's rasterizer (UI start-up installs
// one with TextRasterizer::Scope) and the drawing behind UiProxy. GUI thread only.
//
// The picture: canvas W x H = the rounded canvas size (halves away from zero), grown to the font size's
// height with its proportions kept when the font is taller; the background fills it (also at alpha 0), the
// border is stroked inside its edge, the text block is centred, its outline stroked under the fill. Font
// sizes are real pixels, drawn unhinted from the glyphs' outlines, so equal requests give equal pixels.
// Chinese glyphs missing from the family come from cjkFallbackFamily().
class LocalTextPainter final : public TextRasterizer {
  public:
    // Pictures larger than this on a side, or than kMaxPixels in all, are not drawn (item sizes can be
    // absurd; a null picture must not take the editor down).
    static constexpr int kMaxSide = 16384;
    static constexpr qint64 kMaxPixels = qint64{32} * 1024 * 1024;

    // The canvas of a request, or none when it is empty, not finite or too large.
    static std::optional<QSize> canvasSize(double width, double height, double fontSize);
    // The picture in premultiplied ARGB32; a null image when the canvas makes no picture.
    static QImage paint(const TextRasterRequest& request);
    // The picture as PNG (8-bit RGBA, straight alpha); none when there is no picture or encoding fails.
    static std::optional<embedder::Bytes> drawTextToImage(const TextRasterRequest& request);
    // A picture's pixels as straight-alpha RGBA rows.
    static TextPicture toPicture(const QImage& image);
    // The laid-out size in bold, italic, underlined and struck-through style, wrapped at maxWidth; 0.8 x
    // the font size is added to the width when request.italic is set. None for a font size that lays out
    // nothing (not finite or not above 0).
    static std::optional<TextSize> measureSize(const TextMeasureRequest& request);

    embedder::Task<std::optional<TextPicture>> drawText(TextRasterRequest request) override;
    std::optional<TextSize> measureText(const TextMeasureRequest& request) const override;
};

}  // namespace cutloom
