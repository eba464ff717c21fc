#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include "drawable/edit_graphics_slice.h"
#include "embeded_plugin/rgba_image.h"

namespace cutloom {

// A still picture on an image track, uploaded once as its item's texture (program "rgba_crop") at the first
// frame read where it can show. The picture is shared, never changed, by the slice and its copies. Without a
// picture (a file that did not decode) the item is 0 x 0 and shows nothing.
class EditImageSlice : public EditGraphicsSlice {
  public:
    using Image = std::shared_ptr<const RgbaImage>;

    // Named after the path's file name, or `name` when given; with the look given (a project file's, so
    // that reading one writes the slice's buffer once).
    EditImageSlice(std::int64_t duration, Image image, const QString& path, std::int64_t start,
                   std::optional<QString> name = std::nullopt, const Look& look = {});
    ~EditImageSlice() override;

    EditSliceType type() const override { return EditSliceType::image; }
    std::shared_ptr<EditSlice> copy() const override;
    // The picture's size; 0 x 0 without one.
    nimbic::Size originSize() const override;

    const QString& path() const { return path_; }
    const Image& image() const { return image_; }
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }

    // The first call at a time inside the slice or a transition at its ends puts the picture on the item;
    // it does not change with time after that, and only while the crop editor shows the slice is it put on
    // the preview item again.
    embedder::Task<void> updateFrame(std::int64_t time) override;
    bool framePending(std::int64_t time) const override;
    // Visible exactly inside the slice; the item leaves its drawing to a transition showing at either end.
    void updateGraphicsVisible(std::int64_t time) override;

  private:
    // Puts the picture on an item as a new texture with "rgba_crop"; false when the media core made none.
    bool upload(const nimbic::GsItem& item) const;

    QString path_;
    Image image_;
    QString name_;
    bool uploadTried_ = false;  // the picture was put on the item (or failed to) at a read where it shows
};

}  // namespace cutloom
