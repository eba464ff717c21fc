#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "drawable/edit_graphics_slice.h"
#include "embedder/lifetime.h"
#include "embedder/task.h"
#include "embeded_plugin/qt/text_picture.h"
#include "embeded_plugin/qt/text_raster_request.h"

namespace cutloom {

// A subtitle on a text track: a text with its font and style, drawn into a picture by the calling thread's
// text rasterizer (TextRasterizer::current(): the GUI thread draws itself, an export thread through the GUI
// thread's proxy, a thread with none gets no picture) and uploaded as the texture of its item (program
// "rgba_crop", in the text band above every image and video).
class EditTextSlice : public EditGraphicsSlice {
  public:
    // Colours are 32-bit ARGB.
    static constexpr std::uint32_t kBlack = 0xFF000000;
    // Every font size is multiplied by the density before layout and drawing (the same on every thread).
    static constexpr double kDensity = 4.0 / 3.0;
    // The smallest first item on the GUI thread, and the size used where no text is measured.
    static constexpr double kMinimumWidth = 500;
    static constexpr double kMinimumHeight = 100;

    // What a subtitle template gives a new subtitle.
    struct Style {
        QString fontFamily;
        double fontSize = 0;  // before the density
        std::uint32_t color = 0xFFFFFFFF;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool strikeOut = false;
    };
    // What a caller may give beyond the template: the text (the localized default subtitle text when none)
    // and the background.
    struct Options {
        std::optional<QString> contextText{};
        std::optional<int> backgroundAlpha{};
        std::optional<std::uint32_t> backgroundColor{};
    };

    // On the GUI thread the item is the measured size of the text, at least 500 x 100, and its first picture
    // is drawn at once; on any other thread the item is 500 x 100 and nothing is drawn until updateImage().
    EditTextSlice(std::int64_t duration, std::int64_t start, const QString& name, const Style& style,
                  const Options& options);
    EditTextSlice(std::int64_t duration, std::int64_t start, const QString& name, const Style& style);
    ~EditTextSlice() override;

    // The wrap width of text layout on this thread: unbounded until a project's scene is reset to a width
    // above 80 (EditProject::resetScene).
    static double& maxWidth();
    // The laid-out size of the text in its widest style (bold, italic, underlined, struck through), wrapped
    // at maxWidth(), plus 0.8 x the size in width when italic; 0 x 0 where no text engine is at hand.
    static nimbic::Size measureSize(const QString& text, const QString& fontFamily, bool italic, double size);

    EditSliceType type() const override { return EditSliceType::text; }
    // Its picture comes from updateImage() and the setters, never from a frame read.
    bool framePending(std::int64_t /*time*/) const override { return false; }
    // Keeps the stacking place (z) of the original; crop and colour adjustments are not copied.
    std::shared_ptr<EditSlice> copy() const override;
    // The size a render was started with while it runs (and before the first picture), else the picture's.
    nimbic::Size originSize() const override;

    // Draws the picture at the item's current size with every style value and puts it on the item. Called
    // after every change of text, style, opacity, border or outline and when the item was resized. Of
    // overlapping renders the one started last wins: an older picture arriving later is dropped. Without a
    // picture (no rasterizer, a failed drawing) the item keeps the texture it had.
    embedder::Task<void> updateImage();
    // The request updateImage() sends: the canvas is the given size, the font size times the density.
    TextRasterRequest rasterRequest(nimbic::Size canvas) const;

    // The fields; their setters only store (the changes then call updateImage()).
    const QString& name() const { return name_; }
    const QString& contextText() const { return contextText_; }
    void setContextText(const QString& text) { contextText_ = text; }
    const QString& fontFamily() const { return fontFamily_; }
    void setFontFamily(const QString& family) { fontFamily_ = family; }
    double fontSize() const { return fontSize_; }
    void setFontSize(double size) { fontSize_ = size; }
    std::uint32_t color() const { return color_; }
    void setColor(std::uint32_t color) { color_ = color; }
    std::uint32_t defaultBackgroundColor() const { return backgroundColor_; }
    void setDefaultBackgroundColor(std::uint32_t color) { backgroundColor_ = color; }
    bool bold() const { return bold_; }
    void setBold(bool bold) { bold_ = bold; }
    bool italic() const { return italic_; }
    void setItalic(bool italic) { italic_ = italic; }
    bool underline() const { return underline_; }
    void setUnderline(bool underline) { underline_ = underline; }
    bool strikeOut() const { return strikeOut_; }
    void setStrikeOut(bool strikeOut) { strikeOut_ = strikeOut; }
    int defaultBackgroundAlpha() const { return backgroundAlpha_; }
    void setDefaultBackgroundAlpha(int alpha) { backgroundAlpha_ = alpha; }
    int textAlpha() const { return textAlpha_; }
    void setTextAlpha(int alpha) { textAlpha_ = alpha; }
    bool enableBorder() const { return enableBorder_; }
    void setEnableBorder(bool enable) { enableBorder_ = enable; }
    int borderWidth() const { return borderWidth_; }
    void setBorderWidth(int width) { borderWidth_ = width; }
    std::uint32_t borderColor() const { return borderColor_; }
    void setBorderColor(std::uint32_t color) { borderColor_ = color; }
    bool enableOutline() const { return enableOutline_; }
    void setEnableOutline(bool enable) { enableOutline_ = enable; }
    int outlineWidth() const { return outlineWidth_; }
    void setOutlineWidth(int width) { outlineWidth_ = width; }
    int outlineAlpha() const { return outlineAlpha_; }
    void setOutlineAlpha(int alpha) { outlineAlpha_ = alpha; }
    std::uint32_t outlineColor() const { return outlineColor_; }
    void setOutlineColor(std::uint32_t color) { outlineColor_ = color; }
    // The last picture drawn, or none.
    const std::optional<TextPicture>& image() const { return image_; }
    // The size used while no picture is rendered.
    nimbic::Size measuredSize() const { return measuredSize_; }
    bool updating() const { return updating_; }

  private:
    QString name_;
    QString contextText_;
    QString fontFamily_;
    double fontSize_ = 0;
    std::uint32_t color_ = 0xFFFFFFFF;
    std::uint32_t backgroundColor_ = kBlack;
    bool bold_ = false;
    bool italic_ = false;
    bool underline_ = false;
    bool strikeOut_ = false;
    int backgroundAlpha_ = 0;
    int textAlpha_ = 255;
    std::optional<TextPicture> image_;
    bool enableBorder_ = false;
    int borderWidth_ = 2;
    std::uint32_t borderColor_ = kBlack;
    bool enableOutline_ = false;
    int outlineWidth_ = 1;
    int outlineAlpha_ = 255;
    std::uint32_t outlineColor_ = kBlack;
    nimbic::Size measuredSize_{kMinimumWidth, kMinimumHeight};
    bool updating_ = false;
    std::uint64_t renders_ = 0;    // counts updateImage() calls; only the newest one's picture is kept
    embedder::Lifetime lifetime_;  // checked by updateImage() after its wait
};

}  // namespace cutloom
