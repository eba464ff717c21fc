/*
 * Turns a subtitle's text and style into a picture and puts it on the slice's scene item as a
 * texture. The work runs through updateImage, which fixes the target size, builds a request from
 * the fields, waits for the rasterizer and uploads the result. While it waits, updating_ makes
 * originSize answer the target size instead of the old picture's, and renders_ lets only the
 * newest call store its picture. The constructor measures text only on the GUI thread, to size the
 * first item.
 */
#include "drawable/edit_text_slice.h"

#include <QtGlobal>
#include <algorithm>
#include <exception>

#include "drawable/text_wrap_width.h"
#include "drawable/thread_role.h"
#include "embeded_plugin/qt/text_rasterizer.h"
#include "nimbic/gs_item.h"
#include "nimbic/gs_texture.h"
#include "ui/view_model/language_provider.h"

namespace cutloom {

EditTextSlice::EditTextSlice(std::int64_t duration, std::int64_t start, const QString& name,
                             const Style& style, const Options& options)
    : EditGraphicsSlice(duration, start),
      name_(name),
      fontFamily_(style.fontFamily),
      fontSize_(style.fontSize),
      color_(style.color),
      bold_(style.bold),
      italic_(style.italic),
      underline_(style.underline),
      strikeOut_(style.strikeOut) {
    // Only a missing text falls back to the default; an empty string that was given stays empty.
    contextText_ = options.contextText ? *options.contextText : LanguageProvider::getDefaultContent();
    if (options.backgroundColor) backgroundColor_ = *options.backgroundColor;
    if (options.backgroundAlpha) backgroundAlpha_ = *options.backgroundAlpha;
    if (isUiThread()) {
        const nimbic::Size measured = measureSize(contextText_, fontFamily_, italic_, fontSize_ * kDensity);
        // Each side has its own floor: a text measured at 320 x 140 gives 500 x 140, and a failed
        // measurement of 0 x 0 gives 500 x 100.
        measuredSize_ = {std::max(measured.width, kMinimumWidth), std::max(measured.height, kMinimumHeight)};
    }
    initConstantBuffer();
    const nimbic::Size size = originSize();
    nimbic::GsItem item = nimbic::GsItem::create(size.width, size.height);
    item.setVisible(false);
    adoptItem(std::move(item));
    if (const nimbic::GsItem* own = gsItem()) showProgram(*own, "rgba_crop");
    if (isUiThread()) updateImage().detach();
}

EditTextSlice::EditTextSlice(std::int64_t duration, std::int64_t start, const QString& name,
                             const Style& style)
    : EditTextSlice(duration, start, name, style, Options{}) {}

EditTextSlice::~EditTextSlice() = default;

double& EditTextSlice::maxWidth() {
    return textWrapWidth();
}

// The size must already include the density, as the constructor passes it; nothing is multiplied
// here.
nimbic::Size EditTextSlice::measureSize(const QString& text, const QString& fontFamily, bool italic,
                                        double size) {
    const TextRasterizer* rasterizer = TextRasterizer::current();
    if (!rasterizer) return {};
    const std::optional<TextSize> measured =
        rasterizer->measureText(TextMeasureRequest{text, fontFamily, italic, size, maxWidth()});
    if (!measured) return {};
    return {measured->width, measured->height};
}

nimbic::Size EditTextSlice::originSize() const {
    if (updating_ || !image_) return measuredSize_;
    return {static_cast<double>(image_->width), static_cast<double>(image_->height)};
}

// Copies the values as they are now, so a setter called while the drawing is awaited does not
// reach it and needs another updateImage(). A font size of 30 is asked for as 40.
TextRasterRequest EditTextSlice::rasterRequest(nimbic::Size canvas) const {
    TextRasterRequest request;
    request.canvasWidth = canvas.width;
    request.canvasHeight = canvas.height;
    request.text = contextText_;
    request.fontFamily = fontFamily_;
    request.fontSize = fontSize_ * kDensity;
    request.maxWidth = maxWidth();
    request.textColor = color_;
    request.textAlpha = textAlpha_;
    request.bold = bold_;
    request.italic = italic_;
    request.underline = underline_;
    request.strikeOut = strikeOut_;
    request.backgroundColor = backgroundColor_;
    request.backgroundAlpha = backgroundAlpha_;
    request.border = enableBorder_;
    request.borderWidth = borderWidth_;
    request.borderColor = borderColor_;
    request.outline = enableOutline_;
    request.outlineWidth = outlineWidth_;
    request.outlineColor = outlineColor_;
    request.outlineAlpha = outlineAlpha_;
    return request;
}

embedder::Task<void> EditTextSlice::updateImage() {
    const embedder::LifetimeToken alive = lifetime_.token();
    const auto targetSize = [this] {
        const nimbic::GsItem* item = gsItem();
        return item ? item->size() : originSize();
    };
    measuredSize_ = targetSize();
    updating_ = true;
    // The number this call must still match after its wait: if call 1 resumes when renders_ is
    // already 2, its picture is dropped.
    const std::uint64_t render = ++renders_;
    std::optional<TextPicture> picture;
    if (TextRasterizer* rasterizer = TextRasterizer::current()) {
        try {
            picture = co_await rasterizer->drawText(rasterRequest(measuredSize_));
        } catch (const std::exception& e) {
            qWarning("subtitle not drawn: %s", e.what());
        }
    }
    // The token is tested first because the fields may no longer exist. A superseded call leaves
    // updating_ set, since the newer one is responsible for clearing it.
    if (!alive || render != renders_) co_return;  // gone, or a newer render took over
    // The item may have been resized during the wait, so its size is read again when nothing was
    // drawn.
    if (!picture && isUiThread()) measuredSize_ = targetSize();
    if (picture) {
        std::optional<nimbic::GsTexture> texture = nimbic::GsTexture::create(
            picture->pixels, static_cast<std::uint32_t>(picture->width),
            static_cast<std::uint32_t>(picture->height), static_cast<std::uint32_t>(picture->stride()));
        const nimbic::GsItem* item = gsItem();
        if (texture && item) {
            item->setTexture(&*texture);
            texture->destroy();  // the item keeps a reference of its own
        }
        // Stored even when no texture could be made, so originSize() follows the new picture as
        // soon as updating_ is cleared.
        image_ = std::move(picture);
    }
    updating_ = false;
}

std::shared_ptr<EditSlice> EditTextSlice::copy() const {
    const Style style{fontFamily_, fontSize_, color_, bold_, italic_, underline_, strikeOut_};
    // On the GUI thread this constructor already asks for a render, before the border, outline and
    // geometry below are set; the updateImage() at the end supersedes it.
    auto made = std::make_shared<EditTextSlice>(duration(), start(), name_, style,
                                                Options{contextText_, backgroundAlpha_, backgroundColor_});
    made->textAlpha_ = textAlpha_;
    made->enableBorder_ = enableBorder_;
    made->borderWidth_ = borderWidth_;
    made->borderColor_ = borderColor_;
    made->enableOutline_ = enableOutline_;
    made->outlineWidth_ = outlineWidth_;
    made->outlineAlpha_ = outlineAlpha_;
    made->outlineColor_ = outlineColor_;
    made->copyItemGeometryFrom(*this);
    made->setZ(z());
    made->setTranslucent(translucent());
    // Must follow the geometry and style assignments, because the request is built from the item's
    // size and the fields as they stand at that moment.
    made->updateImage().detach();
    return made;
}

}  // namespace cutloom
