#include "drawable/edit_image_slice.h"

#include <QtGlobal>
#include <optional>

#include "nimbic/gs_item.h"
#include "nimbic/gs_texture.h"

namespace cutloom {

EditImageSlice::EditImageSlice(std::int64_t duration, Image image, const QString& path, std::int64_t start,
                               std::optional<QString> name, const Look& look)
    : EditGraphicsSlice(duration, start),
      path_(path),
      image_(std::move(image)),
      name_(name ? std::move(*name) : fileNameOf(path)) {
    setLook(look);  // before the buffer is made: written once, below
    initConstantBuffer();
    const nimbic::Size size = originSize();
    nimbic::GsItem item = nimbic::GsItem::create(size.width, size.height);
    item.setVisible(false);
    adoptItem(std::move(item));
}

EditImageSlice::~EditImageSlice() = default;

nimbic::Size EditImageSlice::originSize() const {
    if (!image_) return {};
    return {static_cast<double>(image_->width), static_cast<double>(image_->height)};
}

bool EditImageSlice::upload(const nimbic::GsItem& item) const {
    std::optional<nimbic::GsTexture> texture = nimbic::GsTexture::create(
        image_->pixels, static_cast<std::uint32_t>(image_->width), static_cast<std::uint32_t>(image_->height),
        static_cast<std::uint32_t>(image_->width) * 4);
    if (!texture) {
        qWarning("image slice: the media core made no texture for %s", qPrintable(path_));
        return false;
    }
    item.setTexture(&*texture);
    showProgram(item, "rgba_crop");
    texture->destroy();  // the item keeps a reference of its own
    return true;
}

std::shared_ptr<EditSlice> EditImageSlice::copy() const {
    auto made = std::make_shared<EditImageSlice>(duration(), image_, path_, start());
    made->copyItemGeometryFrom(*this);
    made->name_ = name_;
    made->copyLookFrom(*this);
    return made;
}

bool EditImageSlice::framePending(std::int64_t time) const {
    return image_ && ((!uploadTried_ && (covers(time) || insideTransition(time))) || cropPreviewItem());
}

embedder::Task<void> EditImageSlice::updateFrame(std::int64_t time) {
    // The picture goes up at the first read at a time where the item can show (its span, or a transition
    // at either end drawing it), which comes before it is shown (a refresh, an export frame): a project
    // opens without a texture per slice, and a slice never shown makes none.
    if (image_ && !uploadTried_ && (covers(time) || insideTransition(time))) {
        uploadTried_ = true;
        if (const nimbic::GsItem* item = gsItem()) upload(*item);
    }
    if (image_ && cropPreviewItem()) upload(*cropPreviewItem());
    co_return;
}

void EditImageSlice::updateGraphicsVisible(std::int64_t time) {
    updateVisibilityBesideTransitions(time);
}

}  // namespace cutloom
