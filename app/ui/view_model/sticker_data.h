#pragma once

#include <cstdint>

#include <QString>

#include "ui/view_model/draggable_edit_resource.h"

namespace cutloom {

// A sticker of the library on disk: an animated GIF or a Lottie animation (".json"), with its thumbnail file
// beside it ("<name>_cache.png").
class StickerData : public DraggableEditResource {
  public:
    StickerData(const QString& name, const QString& path, const QString& thumbnailPath, std::int64_t duration,
                int width, int height)
        : name_(name),
          path_(path),
          thumbnailPath_(thumbnailPath),
          duration_(duration),
          width_(width),
          height_(height) {}

    // The file's base name without extension.
    const QString& name() const { return name_; }
    const QString& path() const { return path_; }
    const QString& thumbnailPath() const { return thumbnailPath_; }
    // One loop of the animation, ms.
    std::int64_t duration() const { return duration_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool isLottie() const { return path_.endsWith(QStringLiteral(".json")); }

  private:
    QString name_;
    QString path_;
    QString thumbnailPath_;
    std::int64_t duration_;
    int width_;
    int height_;
};

}  // namespace cutloom
