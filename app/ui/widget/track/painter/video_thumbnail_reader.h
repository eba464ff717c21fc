#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include "embedder/lifetime.h"
#include "embedder/task.h"
#include "ui/widget/track/painter/thumbnail_fetch.h"

namespace cutloom {

// Thumbnails of video files made by the host, for the slices' thumbnail managers: a first-in-first-out list
// of requests worked off one at a time through the GUI thread's event queue, and a cache for the whole run
// that also keeps failures (as none), so a file is asked for once. A request that comes while a thumbnail is
// being read waits for that chain instead of starting a second one: one host request at a time.
//
// GUI thread only; the host call is asynchronous and its answer is handled here.
class VideoThumbnailReader {
  public:
    using Done = std::function<void(std::optional<QImage> thumbnail)>;

    // fetch: the host call; the instance uses readUprightThumbnail.
    explicit VideoThumbnailReader(ThumbnailFetch fetch);
    VideoThumbnailReader(const VideoThumbnailReader&) = delete;
    VideoThumbnailReader& operator=(const VideoThumbnailReader&) = delete;

    // The process's reader, made at first use.
    static VideoThumbnailReader& instance();

    // Completes with the thumbnail or none: at once from the cache, else after the requests before it. done
    // runs on the GUI thread, never after the reader is destroyed.
    void read(const QString& path, Done done);

    // The host's thumbnail of a video (EmbededPlugin::readThumbnail) shown as the clip shows, as the
    // material tile's is (EditMaterialReader::displayedThumbnail: stretched by the sample aspect, turned by
    // the rotation), so that it fills the slice's box (which has the clip's displayed proportions) the right
    // way up. Raises as readThumbnail does; a clip that cannot be probed keeps its picture as the host made
    // it.
    static embedder::Task<std::optional<RgbaImage>> readUprightThumbnail(std::string path);

    // The host's picture re-encoded as PNG and decoded again; none when the host made none, its call failed
    // (printing "readThumbnail failed. path: " and the path) or the picture does not encode.
    static embedder::Task<std::optional<QImage>> getVideoThumbnail(ThumbnailFetch fetch, QString path);

  private:
    struct Pending {
        QString path;
        Done done;
    };

    void scheduleRun();
    embedder::Task<void> delayRead();

    ThumbnailFetch fetch_;
    std::deque<Pending> pending_;
    QHash<QString, std::optional<QImage>> cache_;
    bool chainRunning_ = false;  // a run is scheduled or reading
    QObject context_;            // of the scheduled runs: they die with the reader
    embedder::Lifetime lifetime_;
};

}  // namespace cutloom
