#include "embeded_plugin/qt/local_text_painter.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QRawFont>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

#include "embeded_plugin/qt/cjk_fallback_family.h"

namespace cutloom {
namespace {

// The wrap width while the project has set none (infinite). QTextLine keeps widths in 26.6 fixed point, so
// "unbounded" is a large finite width.
constexpr double kUnboundedLineWidth = 1.0e6;
// Sizes are checked in this range before they are rounded to integers.
constexpr double kMaxRoundable = 1.0e9;

struct FontStyle {
    QString family;
    double pixels = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

bool laysOutText(double fontSize) {
    return std::isfinite(fontSize) && fontSize > 0 && fontSize <= LocalTextPainter::kMaxSide;
}

// QTextLayout breaks lines only at the Unicode line separator.
QString layoutText(QString text) {
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(QChar('\n'), QChar::LineSeparator);
    text.replace(QChar('\r'), QChar::LineSeparator);
    return text;
}

// Whether the font's own outlines are bold: its weight class (OS/2 table) is semi-bold or more; a font
// without that table, by its style name.
bool hasBoldFace(const QRawFont& raw) {
    const QByteArray os2 = raw.fontTable("OS/2");
    if (os2.size() >= 6) {
        const int weightClass = (static_cast<quint8>(os2[4]) << 8) | static_cast<quint8>(os2[5]);
        return weightClass >= QFont::DemiBold;
    }
    return raw.styleName().contains(QStringLiteral("bold"), Qt::CaseInsensitive);
}

// The regular face of the run's family at the run's size (glyph indexes are the face's own, so they stay
// valid); the run's font itself when that face cannot be had.
QRawFont regularFace(const QRawFont& raw, const QFont& asked) {
    QFont font(raw.familyName());
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(raw.pixelSize()))));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setWeight(QFont::Normal);
    font.setItalic(asked.italic());
    const QRawFont regular = QRawFont::fromFont(font);
    return regular.isValid() && regular.familyName() == raw.familyName() ? regular : raw;
}

// The text laid out in its style, left to right, lines starting at the block's left, wrapped at maxWidth.
// Fonts take whole pixel sizes: the text is laid out at the nearest whole size, and the block is scaled to
// the real one (without hinting, advances scale with the size). Measuring takes the block alone; drawing
// traces the same block's outlines (TextOutlines), so a measured size is the drawn size exactly.
class TextBlock {
  public:
    TextBlock(const QString& text, const FontStyle& style, double maxWidth)
        : scale_(style.pixels / std::max(1.0, std::round(style.pixels))), layout_(layoutText(text)) {
        QStringList families;
        if (!style.family.isEmpty()) families << style.family;
        const QString fallback = cjkFallbackFamily();
        if (!fallback.isEmpty() && !families.contains(fallback)) families << fallback;
        QFont font;
        font.setFamilies(families);
        font.setPixelSize(static_cast<int>(std::max(1.0, std::round(style.pixels))));
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setWeight(style.bold ? QFont::Bold : QFont::Normal);
        font.setItalic(style.italic);
        font.setUnderline(style.underline);
        font.setStrikeOut(style.strikeOut);
        layout_.setFont(font);
        layOut(std::isfinite(maxWidth) ? maxWidth / scale_ : maxWidth);
    }
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    // The block in picture pixels: the widest line by the lines' heights.
    QSizeF size() const { return QSizeF(size_.width() * scale_, size_.height() * scale_); }
    // Layout units to picture pixels.
    double scale() const { return scale_; }
    const QTextLayout& layout() const { return layout_; }

  private:
    void layOut(double maxWidth) {
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(Qt::LeftToRight);
        layout_.setTextOption(option);
        const double lineWidth =
            std::isfinite(maxWidth) ? std::clamp(maxWidth, 0.0, kUnboundedLineWidth) : kUnboundedLineWidth;
        double width = 0;
        double height = 0;
        layout_.beginLayout();
        for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
            line.setLineWidth(lineWidth);
            line.setPosition(QPointF(0, height));
            height += line.height();
            width = std::max(width, line.naturalTextWidth());
        }
        layout_.endLayout();
        size_ = QSizeF(width, height);
    }

    double scale_;
    QTextLayout layout_;
    QSizeF size_;  // in layout units
};

// A block's text as outlines, in picture pixels: the glyphs and, apart, the underline and line-through bands.
// Everything is drawn from these paths, never from the font engine's glyph cache, so the same request gives
// the same pixels every time (the cache renders a glyph differently once its outline was read) and the
// outline fits the fill exactly.
class TextOutlines {
  public:
    explicit TextOutlines(const TextBlock& block) {
        trace(block.layout());
        const QTransform scaled = QTransform::fromScale(block.scale(), block.scale());
        glyphs_ = scaled.map(glyphs_);
        decorations_ = scaled.map(decorations_);
    }

    const QPainterPath& glyphs() const { return glyphs_; }
    const QPainterPath& decorations() const { return decorations_; }

  private:
    // Decorations sit where the toolkit's own text drawing puts them: the underline below the baseline by
    // the font's underline position (rounded up, kept within the descent), the line through a third of the
    // ascent above it, both the font's line width thick.
    void trace(const QTextLayout& layout) {
        glyphs_.setFillRule(Qt::WindingFill);  // glyph contours may overlap
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            // A family without a bold face gets its regular outlines thickened, as desktop text does: the
            // outline grows by a 24th of the em across (a 48th on each side), advances unchanged. The
            // toolkit's own emboldening reaches the outlines of small sizes only, so they are always traced
            // from the regular face here and thickened at every size alike.
            std::optional<QPainterPathStroker> embolden;
            QRawFont outlines = raw;
            if (layout.font().bold() && !hasBoldFace(raw)) {
                outlines = regularFace(raw, layout.font());
                embolden.emplace();
                embolden->setWidth(raw.pixelSize() / 24.0);
                embolden->setJoinStyle(Qt::RoundJoin);
            }
            for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
                QPainterPath glyph = outlines.pathForGlyph(indexes[i]);
                if (embolden && !glyph.isEmpty()) glyph = glyph.united(embolden->createStroke(glyph));
                glyphs_.addPath(glyph.translated(positions[i]));
            }
        }
        const QFont& font = layout.font();
        if (!font.underline() && !font.strikeOut()) return;
        const QFontMetricsF metrics(font);
        const double thickness = metrics.lineWidth();
        double underlineOffset = std::ceil(metrics.underlinePos()) + 0.5;
        if (metrics.underlinePos() <= metrics.descent())
            underlineOffset = std::min(underlineOffset, metrics.descent() - 0.5);
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const double baseline = line.y() + line.ascent();
            const double width = line.naturalTextWidth();
            if (font.underline())
                decorations_.addRect(
                    QRectF(line.x(), baseline + underlineOffset - thickness / 2, width, thickness));
            if (font.strikeOut())
                decorations_.addRect(
                    QRectF(line.x(), baseline - metrics.ascent() / 3 - thickness / 2, width, thickness));
        }
    }

    QPainterPath glyphs_;
    QPainterPath decorations_;
};

QColor withAlpha(std::uint32_t argb, int alpha) {
    QColor color = QColor::fromRgba(argb);
    color.setAlpha(std::clamp(alpha, 0, 255));
    return color;
}

}  // namespace

std::optional<QSize> LocalTextPainter::canvasSize(double width, double height, double fontSize) {
    const auto roundable = [](double value) {
        return std::isfinite(value) && std::fabs(value) <= kMaxRoundable;
    };
    if (!roundable(width) || !roundable(height)) return std::nullopt;
    // Halves away from zero.
    double w = static_cast<double>(std::llround(width));
    double h = static_cast<double>(std::llround(height));
    if (fontSize > h) {
        if (h <= 0) return std::nullopt;
        const double scale = fontSize / h;
        if (!roundable(scale * w) || !roundable(scale * h)) return std::nullopt;
        w = static_cast<double>(std::llround(scale * w));
        h = static_cast<double>(std::llround(scale * h));
    }
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || w * h > static_cast<double>(kMaxPixels))
        return std::nullopt;
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

QImage LocalTextPainter::paint(const TextRasterRequest& request) {
    const std::optional<QSize> size = canvasSize(request.canvasWidth, request.canvasHeight, request.fontSize);
    if (!size) return {};
    QImage image(*size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    const double w = size->width();
    const double h = size->height();

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, w, h), withAlpha(request.backgroundColor, request.backgroundAlpha));

    if (request.border) {
        // Centred on the rectangle inset by half the width, so the stroke lies inside the canvas.
        const double b = std::max(0, request.borderWidth);
        painter.setPen(
            QPen(QColor::fromRgba(request.borderColor), b, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(b / 2, b / 2, w - b, h - b));
    }

    if (laysOutText(request.fontSize)) {
        const TextBlock block(request.text,
                              {.family = request.fontFamily,
                               .pixels = request.fontSize,
                               .bold = request.bold,
                               .italic = request.italic,
                               .underline = request.underline,
                               .strikeOut = request.strikeOut},
                              request.maxWidth);
        const TextOutlines text(block);
        const QTransform centred =
            QTransform::fromTranslate((w - block.size().width()) / 2, (h - block.size().height()) / 2);
        if (request.outline) {
            QPainterPath stroked = text.glyphs();
            stroked.addPath(text.decorations());
            painter.strokePath(
                centred.map(stroked),
                QPen(withAlpha(request.outlineColor, request.outlineAlpha), std::max(0, request.outlineWidth),
                     Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
        // Glyphs and decorations are filled apart, as the toolkit draws them: where they cross, a
        // translucent text colour covers twice.
        const QColor fill = withAlpha(request.textColor, request.textAlpha);
        painter.fillPath(centred.map(text.glyphs()), fill);
        painter.fillPath(centred.map(text.decorations()), fill);
    }
    painter.end();
    return image;
}

std::optional<embedder::Bytes> LocalTextPainter::drawTextToImage(const TextRasterRequest& request) {
    const QImage image = paint(request);
    if (image.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    if (!image.convertToFormat(QImage::Format_RGBA8888).save(&buffer, "PNG")) return std::nullopt;
    return embedder::Bytes(png.cbegin(), png.cend());
}

TextPicture LocalTextPainter::toPicture(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    TextPicture picture;
    if (rgba.isNull()) return picture;
    picture.width = rgba.width();
    picture.height = rgba.height();
    const auto rowBytes = static_cast<std::size_t>(picture.stride());
    picture.pixels.resize(rowBytes * static_cast<std::size_t>(picture.height));
    for (int row = 0; row < picture.height; ++row)
        std::copy_n(rgba.constScanLine(row), rowBytes, picture.pixels.begin() + row * rowBytes);
    return picture;
}

std::optional<TextSize> LocalTextPainter::measureSize(const TextMeasureRequest& request) {
    if (!laysOutText(request.fontSize)) return std::nullopt;
    // The layout alone: no outline is traced (a bold run of a family without a bold face would be thickened
    // for nothing, the costliest step of drawing text).
    const TextBlock block(request.text,
                          {.family = request.fontFamily,
                           .pixels = request.fontSize,
                           .bold = true,
                           .italic = true,
                           .underline = true,
                           .strikeOut = true},
                          request.maxWidth);
    return TextSize{block.size().width() + (request.italic ? 0.8 * request.fontSize : 0.0),
                    block.size().height()};
}

embedder::Task<std::optional<TextPicture>> LocalTextPainter::drawText(TextRasterRequest request) {
    const QImage image = paint(request);
    if (image.isNull()) co_return std::nullopt;
    co_return toPicture(image);
}

std::optional<TextSize> LocalTextPainter::measureText(const TextMeasureRequest& request) const {
    return measureSize(request);
}

}  // namespace cutloom
