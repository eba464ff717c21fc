// The GUI thread's subtitle rasterizer: canvas rounding and growth, background, border, outline under the
// fill, decorations in the text colour, line breaks and wrapping, Chinese through the fallback family, the
// measured size, and the pictures it refuses to make. The pictures checked here are also written to
// build/clients_qt_pictures/ for looking over.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QLocale>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "clients_qt_support.h"
#include "embeded_plugin/qt/cjk_fallback_family.h"
#include "embeded_plugin/qt/local_text_painter.h"

namespace cutloom {
namespace {

using clients_qt_test::boxOf;
using clients_qt_test::countOf;
using clients_qt_test::decodePng;
using clients_qt_test::inked;
using clients_qt_test::near;
using clients_qt_test::savePicture;
using clients_qt_test::subtitle;

[[maybe_unused]] ::testing::Environment* const guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new clients_qt_test::GuiEnvironment);

QImage drawn(const TextRasterRequest& request) {
    const std::optional<embedder::Bytes> png = LocalTextPainter::drawTextToImage(request);
    if (!png) {
        ADD_FAILURE() << "no picture";
        return {};
    }
    return decodePng(*png);
}

struct CanvasCase {
    const char* name;
    double width;
    double height;
    double fontSize;
    std::optional<QSize> expected;
};

class CanvasTest : public ::testing::TestWithParam<CanvasCase> {};

TEST_P(CanvasTest, RoundsHalvesAwayFromZeroAndGrowsToATallerFont) {
    const CanvasCase& c = GetParam();
    EXPECT_EQ(LocalTextPainter::canvasSize(c.width, c.height, c.fontSize), c.expected);
    TextRasterRequest request = subtitle(QStringLiteral("Size"));
    request.canvasWidth = c.width;
    request.canvasHeight = c.height;
    request.fontSize = c.fontSize;
    const std::optional<embedder::Bytes> png = LocalTextPainter::drawTextToImage(request);
    ASSERT_EQ(png.has_value(), c.expected.has_value());
    if (png) {
        EXPECT_EQ(decodePng(*png).size(), *c.expected);
    }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Sizes, CanvasTest,
    ::testing::Values(CanvasCase{"RoundedBothWays", 400.4, 99.6, 48, QSize(400, 100)},
                      CanvasCase{"GrowsToTheFontHeight", 300, 40, 60, QSize(450, 60)},
                      CanvasCase{"HalvesAwayFromZero", 100.5, 20.5, 10, QSize(101, 21)},
                      CanvasCase{"FontEqualToHeightKeepsIt", 60, 60, 60, QSize(60, 60)},
                      // 33.5 rounds to 34 first; 40 / 34 x 101 = 118.8.
                      CanvasCase{"GrowthScalesTheRoundedCanvas", 101, 33.5, 40, QSize(119, 40)},
                      CanvasCase{"EmptyWidth", 0.4, 100, 48, std::nullopt},
                      CanvasCase{"NoHeightToGrowFrom", 200, 0.2, 48, std::nullopt},
                      CanvasCase{"NotANumber", kNaN, 100, 48, std::nullopt},
                      CanvasCase{"Infinite", kInfinity, 100, 48, std::nullopt},
                      CanvasCase{"AbsurdItemSize", 999999999, 999999999, 48, std::nullopt},
                      CanvasCase{"GrowthPastTheLimit", 1000, 10, 200, std::nullopt}),
    [](const ::testing::TestParamInfo<CanvasCase>& info) { return std::string(info.param.name); });

TEST(TextPainter, BackgroundFillsTheCanvasAndAlphaZeroLeavesItTransparent) {
    TextRasterRequest request = subtitle(QStringLiteral("Hi"));
    request.backgroundColor = 0xFF2040C0;
    request.backgroundAlpha = 0;
    const QImage clear = drawn(request);
    savePicture(clear, QStringLiteral("background_alpha_0"));
    const QRect text = boxOf(clear, inked);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(clear.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(clear.pixelColor(399, 99).alpha(), 0);
    // Nothing but the text is inked: its box lies well inside the canvas.
    EXPECT_GT(text.left(), 100);
    EXPECT_LT(text.right(), 300);

    request.backgroundAlpha = 255;
    const QImage opaque = drawn(request);
    savePicture(opaque, QStringLiteral("background_opaque"));
    EXPECT_EQ(opaque.pixelColor(0, 0), QColor(0x20, 0x40, 0xC0, 255));
    EXPECT_EQ(opaque.pixelColor(399, 99), QColor(0x20, 0x40, 0xC0, 255));
    EXPECT_EQ(countOf(opaque, [](QColor c) { return c.alpha() != 255; }), 0);

    // The alpha of its own replaces the colour's.
    request.backgroundColor = 0x102040C0;
    request.backgroundAlpha = 128;
    const QColor half = drawn(request).pixelColor(0, 0);
    EXPECT_EQ(half.alpha(), 128);
    EXPECT_NEAR(half.blue(), 0xC0, 2);
}

TEST(TextPainter, BorderIsStrokedInsideTheEdgeInItsOwnColour) {
    TextRasterRequest request = subtitle(QString());
    request.canvasWidth = 200;
    request.canvasHeight = 80;
    request.border = true;
    request.borderWidth = 4;
    request.borderColor = 0xFFFF0000;
    const QImage image = drawn(request);
    savePicture(image, QStringLiteral("border_4"));
    const QColor red(255, 0, 0, 255);
    // Stroked from (2, 2) to (W - 2, H - 2) with width 4: the outermost 4 pixels on every side, corners full.
    for (const QPoint p : {QPoint(0, 40), QPoint(2, 40), QPoint(3, 40), QPoint(196, 40), QPoint(199, 40),
                           QPoint(100, 0), QPoint(100, 3), QPoint(100, 79), QPoint(0, 0), QPoint(199, 79)})
        EXPECT_EQ(image.pixelColor(p), red) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(4, 40), QPoint(195, 40), QPoint(100, 4), QPoint(100, 75), QPoint(100, 40)})
        EXPECT_EQ(image.pixelColor(p).alpha(), 0) << p.x() << "," << p.y();

    request.borderColor = 0x80FF0000;  // the border keeps its colour's alpha
    EXPECT_EQ(drawn(request).pixelColor(1, 40).alpha(), 128);
}

TEST(TextPainter, TextIsCentredInItsColourAndAlpha) {
    TextRasterRequest request = subtitle(QStringLiteral("HHHH"));
    request.textColor = 0x0000FF00;  // the colour's own alpha is replaced by the text alpha
    request.textAlpha = 255;
    const QImage image = drawn(request);
    savePicture(image, QStringLiteral("centred_green"));
    const QRect ink = boxOf(image, near(QColor(0, 255, 0)));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.center().x(), 200, 3);
    EXPECT_NEAR(ink.center().y(), 50, 12);

    request.textAlpha = 100;
    const QImage faint = drawn(request);
    EXPECT_LE(countOf(faint, [](QColor c) { return c.alpha() > 101; }), 0);
    EXPECT_GT(countOf(faint, [](QColor c) { return c.alpha() == 100 && c.green() == 255; }), 100);
}

// Rows in which one run of text-coloured ink crosses nearly the whole text block: only an underline or a
// line through does that in "HHHH" (the letters' own bars stop at their sides).
std::vector<int> decorationRows(const QImage& image, QColor color) {
    const QRect block = boxOf(image, inked);
    std::vector<int> rows;
    for (int y = block.top(); y <= block.bottom(); ++y) {
        int run = 0, longest = 0;
        for (int x = block.left(); x <= block.right(); ++x) {
            run = near(color, 60)(image.pixelColor(x, y)) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest >= block.width() * 8 / 10) rows.push_back(y);
    }
    return rows;
}

struct DecorationCase {
    const char* name;
    bool underline;
    bool strikeOut;
};

class DecorationTest : public ::testing::TestWithParam<DecorationCase> {};

TEST_P(DecorationTest, LinesAreDrawnInTheTextColour) {
    const DecorationCase& c = GetParam();
    TextRasterRequest request = subtitle(QStringLiteral("HHHH"));
    request.textColor = 0xFFFF8000;
    request.underline = c.underline;
    request.strikeOut = c.strikeOut;
    const QImage image = drawn(request);
    savePicture(image, QStringLiteral("decoration_") + QString::fromLatin1(c.name));
    const QColor orange(255, 128, 0);

    // The baseline: the lowest row of the plain letters.
    TextRasterRequest plain = request;
    plain.underline = false;
    plain.strikeOut = false;
    const QRect letters = boxOf(drawn(plain), inked);
    ASSERT_FALSE(letters.isEmpty());

    const std::vector<int> rows = decorationRows(image, orange);
    const bool below = std::any_of(rows.begin(), rows.end(), [&](int y) { return y > letters.bottom(); });
    const bool through = std::any_of(rows.begin(), rows.end(), [&](int y) {
        return y > letters.top() + letters.height() / 5 && y < letters.bottom() - letters.height() / 5;
    });
    EXPECT_EQ(below, c.underline);
    EXPECT_EQ(through, c.strikeOut);
    if (!c.underline && !c.strikeOut) {
        EXPECT_TRUE(rows.empty());
    }
    // Nothing in another colour.
    EXPECT_EQ(countOf(image, [](QColor c) { return c.alpha() > 0 && (c.red() != 255 || c.blue() != 0); }), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, DecorationTest,
    ::testing::Values(DecorationCase{"none", false, false}, DecorationCase{"underline", true, false},
                      DecorationCase{"strike_out", false, true}, DecorationCase{"both", true, true}),
    [](const ::testing::TestParamInfo<DecorationCase>& info) { return std::string(info.param.name); });

TEST(TextPainter, OutlineIsStrokedUnderTheFill) {
    TextRasterRequest request = subtitle(QStringLiteral("IOI"));
    request.fontSize = 60;
    const QImage fill = drawn(request);
    request.outline = true;
    request.outlineWidth = 6;
    request.outlineColor = 0x00FF0000;  // the outline alpha replaces the colour's
    request.outlineAlpha = 255;
    const QImage outlined = drawn(request);
    savePicture(outlined, QStringLiteral("outline_6"));

    const QColor white(255, 255, 255), red(255, 0, 0);
    int coveredByFill = 0, stillWhite = 0;
    for (int y = 0; y < fill.height(); ++y)
        for (int x = 0; x < fill.width(); ++x)
            if (fill.pixelColor(x, y).alpha() == 255) {
                ++coveredByFill;
                if (near(white, 10)(outlined.pixelColor(x, y))) ++stillWhite;
            }
    ASSERT_GT(coveredByFill, 200);
    EXPECT_EQ(stillWhite, coveredByFill) << "the fill is painted over the outline";
    // The outline shows around the glyphs, 3 pixels to each side of their edges.
    const QRect glyphs = boxOf(fill, inked);
    const QRect ring = boxOf(outlined, near(red, 10));
    EXPECT_NEAR(ring.left(), glyphs.left() - 3, 1);
    EXPECT_NEAR(ring.right(), glyphs.right() + 3, 1);
    EXPECT_NEAR(ring.top(), glyphs.top() - 3, 1);

    request.outlineAlpha = 0;
    EXPECT_EQ(countOf(drawn(request), [](QColor c) { return c.alpha() > 0 && c.green() < 200; }), 0)
        << "outline alpha 0 leaves only the fill";
}

TEST(TextPainter, LineBreaksAndTheWrapWidthMakeLines) {
    TextRasterRequest request = subtitle(QStringLiteral("HH"));
    request.canvasHeight = 300;
    const int one = boxOf(drawn(request), inked).height();
    for (const QString& text : {QStringLiteral("HH\nHH"), QStringLiteral("HH\r\nHH")}) {
        request.text = text;
        const QImage two = drawn(request);
        const QRect ink = boxOf(two, inked);
        EXPECT_GT(ink.height(), one * 2) << text.toStdString();
        // An empty band between the lines.
        EXPECT_EQ(countOf(two, inked, QRect(0, ink.top() + one + 2, 400, 2)), 0) << text.toStdString();
    }
    request.text = QStringLiteral("HH HH HH");
    request.maxWidth = 120;
    const QImage wrapped = drawn(request);
    savePicture(wrapped, QStringLiteral("wrapped_120"));
    const QRect ink = boxOf(wrapped, inked);
    EXPECT_LE(ink.width(), 120);
    EXPECT_GT(ink.height(), one * 3);
}

// The same glyphs in a family that has them, to tell real glyphs from the boxes of missing ones.
QImage chinese(const QString& family) {
    TextRasterRequest request = subtitle(QStringLiteral("中文字幕"));
    request.fontFamily = family;
    request.canvasWidth = 600;
    request.canvasHeight = 140;
    request.fontSize = 96;
    request.outline = true;
    request.outlineWidth = 4;
    request.outlineColor = 0xFF0000FF;
    return drawn(request);
}

TEST(TextPainter, ChineseInAFamilyWithoutItIsDrawnWithTheFallbackFamily) {
    const QString fallback = cjkFallbackFamily();
    ASSERT_FALSE(fallback.isEmpty()) << "fontconfig knows no Chinese font (fonts-wqy-microhei)";
    ASSERT_TRUE(QFontDatabase::writingSystems(fallback).contains(QFontDatabase::SimplifiedChinese));
    ASSERT_FALSE(QFontDatabase::writingSystems(QStringLiteral("DejaVu Sans"))
                     .contains(QFontDatabase::SimplifiedChinese));

    const QImage image = chinese(QStringLiteral("DejaVu Sans"));
    savePicture(image, QStringLiteral("chinese_outline"));
    const QColor white(255, 255, 255), blue(0, 0, 255);
    const QRect ink = boxOf(image, inked);
    ASSERT_GT(ink.width(), 300);
    // Four full-width glyphs side by side: each glyph box holds fill and outline, and ink in its middle
    // (where the empty box of a missing glyph has none).
    const double cell = ink.width() / 4.0;
    for (int i = 0; i < 4; ++i) {
        const QRect box(ink.left() + static_cast<int>(i * cell), ink.top(), static_cast<int>(cell),
                        ink.height());
        EXPECT_GT(countOf(image, near(white), box), 100) << "glyph " << i;
        EXPECT_GT(countOf(image, near(blue), box), 100) << "glyph " << i;
        const QRect middle(box.left() + box.width() * 3 / 10, box.top() + box.height() * 3 / 10,
                           box.width() * 4 / 10, box.height() * 4 / 10);
        EXPECT_GT(countOf(image, inked, middle), 20) << "glyph " << i;
    }
    // The glyphs are the fallback family's own: the same ink as the text drawn in that family.
    const QImage reference = chinese(fallback);
    const QRect referenceInk = boxOf(reference, inked);
    EXPECT_NEAR(referenceInk.width(), ink.width(), 2);
    EXPECT_NEAR(referenceInk.height(), ink.height(), 2);
    int differing = 0;
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x)
            if (inked(image.pixelColor(ink.left() + x, ink.top() + y)) !=
                inked(reference.pixelColor(referenceInk.left() + x, referenceInk.top() + y)))
                ++differing;
    EXPECT_LT(differing, ink.width() * ink.height() / 50);
}

// Bold thickens the strokes whether the family has a bold face (DejaVu Sans: its own) or not (the CJK sans
// family, emboldened as desktop text is), at a subtitle's usual sizes (72 px is 54 pt) as at small ones. "HH"
// is in the row's family, "字字" in the CJK family for both rows; each half carries clearly more ink with
// Bold on, and never twice as much.
class BoldTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BoldTest, EveryFamilyTurnsBold) {
    const QString family = GetParam() == std::string("cjk") ? cjkFallbackFamily() : QString(GetParam());
    ASSERT_FALSE(family.isEmpty()) << "fontconfig knows no Chinese font (fonts-wqy-microhei)";
    for (const int size : {24, 72}) {
        SCOPED_TRACE(::testing::Message() << size << " px");
        TextRasterRequest request = subtitle(QStringLiteral("HH\u5B57\u5B57"));
        request.fontFamily = family;
        request.fontSize = size;
        const QImage regular = drawn(request);
        request.bold = true;
        const QImage bold = drawn(request);
        savePicture(bold, QStringLiteral("bold_%1_%2")
                              .arg(QString(GetParam()).replace(QLatin1Char(' '), QLatin1Char('_')))
                              .arg(size));
        const QRect ink = boxOf(regular, inked);
        ASSERT_GT(ink.width(), 2 * size);
        const auto solid = [](QColor c) { return c.alpha() >= 128; };
        const int half = ink.width() / 2;
        for (const QRect& part :
             {QRect(0, 0, ink.left() + half, regular.height()),
              QRect(ink.left() + half, 0, regular.width() - ink.left() - half, regular.height())}) {
            const int before = countOf(regular, solid, part);
            const int after = countOf(bold, solid, part);
            ASSERT_GT(before, 100);
            EXPECT_GT(after, before * 115 / 100) << "the half from x = " << part.left();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, BoldTest, ::testing::Values("cjk", "DejaVu Sans"), [](const auto& info) {
    return std::string(info.param) == "cjk" ? std::string("CjkSansWithoutABoldFace")
                                            : std::string("DejaVuSans");
});

TEST(TextPainter, MeasuresTheWidestStyleAndAddsTheItalicSlant) {
    TextMeasureRequest request{QStringLiteral("Subtitle"), QStringLiteral("DejaVu Sans"), false, 48};
    const std::optional<TextSize> upright = LocalTextPainter::measureSize(request);
    ASSERT_TRUE(upright);
    EXPECT_GT(upright->width, 150);
    EXPECT_GT(upright->height, 48);
    request.italic = true;
    const std::optional<TextSize> slanted = LocalTextPainter::measureSize(request);
    ASSERT_TRUE(slanted);
    EXPECT_DOUBLE_EQ(slanted->width, upright->width + 0.8 * 48);
    EXPECT_DOUBLE_EQ(slanted->height, upright->height);

    // Bold, italic, underline and strike-out are always measured: the block is at least as wide as the
    // widest of them drawn.
    TextRasterRequest widest = subtitle(request.text);
    widest.canvasWidth = 600;
    widest.bold = true;
    widest.italic = true;
    EXPECT_LE(boxOf(drawn(widest), inked).width(), upright->width + 1);

    // Real sizes are kept: half the size, half the block (line heights come in whole pixels of the nearest
    // whole size).
    request.fontSize = 24.5;
    request.italic = false;
    const std::optional<TextSize> small = LocalTextPainter::measureSize(request);
    request.fontSize = 49;
    const std::optional<TextSize> large = LocalTextPainter::measureSize(request);
    ASSERT_TRUE(small && large);
    EXPECT_NEAR(small->width * 2, large->width, large->width / 100);
    EXPECT_NEAR(small->height * 2, large->height, 2);

    request.fontSize = 48;
    request.maxWidth = 60;
    const std::optional<TextSize> wrapped = LocalTextPainter::measureSize(request);
    ASSERT_TRUE(wrapped);
    EXPECT_GT(wrapped->height, upright->height * 1.5);
    EXPECT_FALSE(LocalTextPainter::measureSize({QStringLiteral("x"), QString(), false, 0}));
    EXPECT_FALSE(LocalTextPainter::measureSize({QStringLiteral("x"), QString(), false, kNaN}));
}

// What is measured is what is drawn: the block of the widest style, which a drawing in that style centres on
// its canvas, has the measured size, in a family with a bold face and in one without (whose bold is thickened
// outlines, never traced to measure), at whole and fractional sizes, on one line and wrapped. The drawn block
// shows in its underlines (the text has no descenders to cross them): each starts at the block's left edge
// and runs the length of its line, the longest the width of the block.
struct MeasureCase {
    const char* name;
    const char* family;  // "cjk": the CJK sans family, which has no bold face
    double size;
    double maxWidth;
};

void PrintTo(const MeasureCase& c, std::ostream* out) {
    *out << c.name;
}

class MeasureDrawTest : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(MeasureDrawTest, TheMeasuredBlockIsTheDrawnBlock) {
    const MeasureCase& c = GetParam();
    const QString family = c.family == std::string("cjk") ? cjkFallbackFamily() : QString(c.family);
    ASSERT_FALSE(family.isEmpty()) << "fontconfig knows no Chinese font (fonts-wqy-microhei)";
    const QString text = QStringLiteral("Subtitle line to be measured");
    const std::optional<TextSize> measured =
        LocalTextPainter::measureSize({text, family, false, c.size, c.maxWidth});
    ASSERT_TRUE(measured);

    TextRasterRequest request = subtitle(text);
    request.fontFamily = family;
    request.fontSize = c.size;
    request.maxWidth = c.maxWidth;
    request.canvasWidth = 1600;
    request.canvasHeight = std::ceil(measured->height) + 2 * c.size;
    request.textColor = 0xFF000000;
    request.bold = true;
    request.italic = true;
    request.strikeOut = true;
    const QImage plain = drawn(request);
    request.underline = true;
    const QImage underlined = drawn(request);
    ASSERT_EQ(plain.size(), underlined.size());
    savePicture(underlined, QStringLiteral("measured_") + QString::fromLatin1(c.name));

    // Per underline (a run of rows the underline adds ink to): its left edge and length, from the row it
    // covers most, where each pixel's share of the row's fullest alpha is how much of it the line covers.
    struct Line {
        double left = 0;
        double length = 0;
    };
    std::vector<Line> lines;
    double fullest = -1;
    for (int y = 0; y < underlined.height(); ++y) {
        std::vector<int> added(static_cast<std::size_t>(underlined.width()));
        int peak = 0;
        for (int x = 0; x < underlined.width(); ++x) {
            added[static_cast<std::size_t>(x)] =
                std::max(0, underlined.pixelColor(x, y).alpha() - plain.pixelColor(x, y).alpha());
            peak = std::max(peak, added[static_cast<std::size_t>(x)]);
        }
        if (peak < 64) {
            fullest = -1;  // the next ink begins another underline
            continue;
        }
        double covered = 0;
        int first = -1;
        for (int x = 0; x < underlined.width(); ++x) {
            covered += static_cast<double>(added[static_cast<std::size_t>(x)]) / peak;
            if (first < 0 && added[static_cast<std::size_t>(x)] > 0) first = x;
        }
        const double left = first + 1 - static_cast<double>(added[static_cast<std::size_t>(first)]) / peak;
        if (fullest < 0) lines.push_back({});
        if (peak > fullest) {
            fullest = peak;
            lines.back() = {left, covered};
        }
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.size() > 1, std::isfinite(c.maxWidth)) << "the wrapped text makes several lines";
    double widest = 0;
    for (const Line& line : lines)
        widest = std::max(widest, line.length);
    const double blockLeft = (plain.width() - measured->width) / 2;
    EXPECT_NEAR(widest, measured->width, 0.3);
    for (const Line& line : lines)
        EXPECT_NEAR(line.left, blockLeft, 0.3);
}

INSTANTIATE_TEST_SUITE_P(FamiliesAndSizes, MeasureDrawTest,
                         ::testing::Values(MeasureCase{"DejaVuSans48", "DejaVu Sans", 48, kInfinity},
                                           MeasureCase{"DejaVuSansWrapped", "DejaVu Sans", 40, 300},
                                           MeasureCase{"CjkSans48", "cjk", 48, kInfinity},
                                           MeasureCase{"CjkSansFractional", "cjk", 37.5, kInfinity},
                                           MeasureCase{"CjkSansWrapped", "cjk", 40, 300}),
                         [](const ::testing::TestParamInfo<MeasureCase>& info) {
                             return std::string(info.param.name);
                         });

// The first drawing of a glyph gives the pixels of every later one (the toolkit's glyph cache would not).
TEST(TextPainter, TheSameRequestGivesTheSameBytesEveryTimeWhateverTheLocale) {
    TextRasterRequest request = subtitle(QStringLiteral("1,234.5 幕后"));
    request.fontSize = 47.5;
    request.canvasWidth = 300.5;
    request.outline = true;
    const std::optional<embedder::Bytes> before = LocalTextPainter::drawTextToImage(request);
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::optional<embedder::Bytes> german = LocalTextPainter::drawTextToImage(request);
    QLocale::setDefault(previous);
    ASSERT_TRUE(before);
    EXPECT_EQ(before, german);
    // 8-bit RGBA PNG.
    ASSERT_GT(before->size(), 26u);
    EXPECT_EQ((*before)[24], 8) << "bit depth";
    EXPECT_EQ((*before)[25], 6) << "colour type RGBA";
}

}  // namespace
}  // namespace cutloom
