#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QString>

#include "drawable/edit_types.h"
#include "embedder/task.h"

namespace rlottie {
class Animation;
}

namespace cutloom {

class EditMaterialData;
class MediaInfo;

// The kind of an imported file by its extension (the last point of the file name on, lower-cased): videos
// (".gif" included), music (every imported sound file), images and ".srt" subtitles; `none` for any other
// extension or a name without one. No extension gives `audio`: that is the kind of voice recordings.
EditMaterialType getMaterialTypeFromFilename(const QString& path);

// Reads imported files into materials, and draws one picture of a sticker animation for the sticker
// library's thumbnails. Host calls go through the calling thread's client; UI thread.
class EditMaterialReader {
  public:
    enum class Thumbnails { Read, Skip };

    // One decoded GIF frame with how long it shows, in whole ms.
    struct GifFrame {
        QImage image;
        std::int64_t duration = 0;
    };

    // The material of a file, or null: an unknown extension, or a video or sound file the host cannot
    // probe or that is no local regular file. Videos and sound files become EditMediaData (a video's
    // thumbnail shown as the video shows, see displayedThumbnail), images EditImageData (the picture upright
    // and within the largest texture, see PictureFile; a picture that does not decode or is no local regular
    // file of a sane size still gives a material, without picture or thumbnail, and a log line naming the
    // file; the thumbnail is 100 px wide), subtitle files a plain EditMaterialData whose file is never
    // opened. Thumbnails::Skip (the project reader) asks the host for no thumbnail and loads no asset.
    static embedder::Task<std::shared_ptr<EditMaterialData>> read(QString path,
                                                                  Thumbnails thumbnails = Thumbnails::Read);
    // The host's thumbnail of a video as PNG bytes; empty when the host has none or the call fails (logged).
    static embedder::Task<QByteArray> readThumbnail(QString path);
    // The frame showing at the time (ms): the first whose running end passes the time, the last one beyond
    // the end; as an RGBA picture. A negative time or no frame gives none (logged).
    static std::optional<QImage> parseGif(const std::vector<GifFrame>& frames, std::int64_t time);
    // The composition at the time (ms; position time / its length in whole ms) drawn at its own size, as an
    // RGBA picture; none on failure (logged).
    static std::optional<QImage> parseSvg(rlottie::Animation& composition, std::int64_t time);
    // The host's thumbnail of a video as the video shows: its height kept and its width made that of the
    // displayed proportions (the stored width stretched by the sample aspect; smoothly), then turned by the
    // rotation (nearest-neighbour). This also takes out the library's rounding of the thumbnail's width up to
    // a multiple of 16 (720 x 576 gives 96 x 72, shown 90 x 72).
    static QImage displayedThumbnail(const QImage& stored, const MediaInfo& info);
    // A picture as PNG bytes (empty for a null picture).
    static QByteArray encodePng(const QImage& image);
};

}  // namespace cutloom
