#pragma once

#include <cstdint>
#include <optional>

#include <QString>

namespace cutloom {

// Measures one file of the sticker library and draws its thumbnail when it has none, on any thread (plain
// file work with Qt's image classes and rlottie; no host call, no model object).
//
// The files are the user's and may be anything: only a local regular file of at most kMaxFileBytes is read.
// A GIF is measured from its blocks without decoding (GifOutline); a Lottie file passes the same check as the
// host's Lottie loader before rlottie parses it. A canvas beyond kMaxSide on either side is refused. The
// thumbnail is one picture: the GIF's frame at the middle of its loop (decoding stops early once the work
// would pass a bound, taking the frame reached; none for a canvas beyond 2048 x 2048, whose pictures the
// toolkit decodes at full size), the Lottie composition's middle frame rendered straight at
// the thumbnail's size; at most kThumbnailSide on either side, written whole or not at all. A thumbnail
// already there is never replaced, and named only when it is a local regular file of a thumbnail's size.
class StickerScanner {
  public:
    static constexpr qint64 kMaxFileBytes = 16LL * 1024 * 1024;
    static constexpr int kMaxSide = 4096;
    static constexpr int kThumbnailSide = 256;

    struct Measure {
        std::int64_t duration = 0;
        int width = 0;
        int height = 0;
    };
    struct Result {
        std::optional<Measure> measure;  // none: no sticker (see error)
        QString thumbnailPath;           // empty when the sticker has no usable thumbnail
        QString error;                   // why the file is no sticker, or why its thumbnail is missing
    };

    // thumbnailPath: where the file's thumbnail is (drawn when it is missing or unusable).
    static Result scan(const QString& path, const QString& thumbnailPath);
};

}  // namespace cutloom
