#pragma once

#include <optional>

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include "embedder/lifetime.h"

namespace cutloom {

class VideoThumbnailReader;

enum class ThumbnailState { none, loading, done };

// The thumbnail of one slice painter's video: loaded once through the reader, announced by changed(). A
// result that arrives after dispose() is dropped. GUI thread only.
class VideoThumbnailManager : public QObject {
    Q_OBJECT

  public:
    explicit VideoThumbnailManager(QObject* parent = nullptr);
    ~VideoThumbnailManager() override;

    // Media path -> the thumbnail of a video material dropped on the timeline, shown before (and instead of)
    // what the reader makes. Filled by the timeline's drop handler, emptied by the editor shell when its
    // window goes away. Process-wide; GUI thread only.
    static QHash<QString, QImage>& imageCache();

    void loadThumbnail(const QString& path, VideoThumbnailReader& reader);
    void setThumbnail(QImage thumbnail);
    // Notifies when it changed.
    void updateState(ThumbnailState state);
    // Drops the picture and stops notifying; later results are ignored.
    void dispose();

    const std::optional<QImage>& thumbnail() const { return thumbnail_; }
    ThumbnailState state() const { return state_; }
    bool isDisposed() const { return disposed_; }

  signals:
    void changed();

  private:
    std::optional<QImage> thumbnail_;
    ThumbnailState state_ = ThumbnailState::none;
    bool disposed_ = false;
    embedder::Lifetime lifetime_;
};

}  // namespace cutloom
