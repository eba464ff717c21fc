#pragma once

#include <memory>

#include "embeded_plugin/rgba_image.h"
#include "ui/view_model/edit_material_data.h"

namespace cutloom {

// An imported still picture with its decoded RGBA pixels, shared (never changed) with the image slices made
// from it; none when the file did not decode, and then no slice can be made from it.
class EditImageData : public EditMaterialData {
  public:
    using Image = std::shared_ptr<const RgbaImage>;

    EditImageData(const QString& path, Image image)
        : EditMaterialData(EditMaterialType::image, path), image_(std::move(image)) {}

    const Image& image() const { return image_; }

  private:
    Image image_;
};

}  // namespace cutloom
