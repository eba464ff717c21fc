#include "movie_info.h"

#include "ffdecoder.h"
#include "utils/logger.h"

namespace ff {

namespace {

// A thumbnail is one picture: its decoder keeps only the frame it answers and the one before it, and decodes
// on one thread, which decodes no frame past the one that shows the picture's time is passed (frame threads
// would each decode one ahead, each with buffers of its own).
constexpr int32_t kThumbnailKeptFrames = 1;
constexpr int32_t kThumbnailThreads = 1;

}  // namespace

MovieCtx* getMovieInfo(const char* path, std::atomic<bool>* cancel) {
    return FFDecoder::probe(path, cancel);
}

int thumbnail_divider(int width, int height, int max_width, int max_height) {
    int d = 1;
    if (max_width > 0) {
        while (width / d > max_width)
            ++d;
        if (d >= 2 && width / d < max_width / 2) --d;
    }
    if (max_height > 0) {
        while (height / d > max_height)
            ++d;
        if (d >= 2 && height / d < max_height / 2) --d;
    }
    return d;
}

std::shared_ptr<VFrameCtx> getMovieImage(const char* path, const RequireMvImage& req, Rational* duration) {
    MovieCtx* movie = FFDecoder::probe(path, req.cancel);
    if (movie == nullptr) {
        TOLK_LOG("zx", tolk::TOLK_ERROR, "\"@@获取视频封面和信息失败：%s\"\n", path != nullptr ? path : "");
        return nullptr;
    }
    if (duration != nullptr) *duration = Rational{movie->duration, 1000000};
    std::unique_ptr<FFDecoder> decoder;
    const StreamCtx* stream = nullptr;
    for (int k = 0; k < movie->nb_video && k < MovieCtx::kMaxPerKind; ++k) {
        const StreamCtx* candidate = movie->streams[movie->video_index[k]];
        auto attempt = std::make_unique<FFDecoder>();
        if (attempt->open(candidate, kThumbnailKeptFrames, kThumbnailThreads)) {
            decoder = std::move(attempt);
            stream = candidate;
            break;
        }
    }
    if (!decoder) return nullptr;
    RequireVideoFrame vreq;
    if (req.time.den != 0) {
        vreq.pts = req.time;
    } else {
        vreq.pts = Rational{static_cast<int64_t>(static_cast<double>(movie->duration) * req.ratio), 1000000};
    }
    vreq.fmt = req.fmt;
    vreq.divider = thumbnail_divider(stream->width, stream->height, req.max_width, req.max_height);
    vreq.cancel = req.cancel;
    return decoder->getVideoFrame(vreq);
}

}  // namespace ff
