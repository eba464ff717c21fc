#include "media_probe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <optional>

#include "decode_requests.h"
#include "movie_info.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace host {

using embedder::Value;

namespace {

// The path the library opens for a media file named by the UI: only a local regular file (links to one
// included) is media. Anything else would hold or misuse the platform thread: a FIFO blocks its open for
// good, a device never ends, and a network address would send a request wherever a project file says. The
// path given to the library is absolute, so it never reads a "scheme:" prefix as a protocol. None for
// anything else, and for a path holding a NUL (cut at it, it would name another file).
std::optional<std::string> localMediaPath(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (path.front() == '/') return path;
    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof folder) == nullptr) return std::nullopt;
    return std::string(folder) + "/" + path;
}

}  // namespace

int MediaProbe::pixelFormatCode(int ffmpegFormat) {
    switch (ffmpegFormat) {
        case AV_PIX_FMT_RGBA:
            return kFrameRgba;
        case AV_PIX_FMT_YUV420P:
            return kFrameYuv420p;
        case AV_PIX_FMT_NV12:
            return kFrameNv12;
        default:
            return 0;
    }
}

Value MediaProbe::mediaInfo(const std::string& path) {
    const std::optional<std::string> local = localMediaPath(path);
    if (!local) return Value();
    const ff::MovieCtx* probed = ff::getMovieInfo(local->c_str(), nullptr);
    if (probed == nullptr) return Value();

    HandleRegistry::Id id = 0;
    const ff::MovieCtx* movie = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = ids_.try_emplace(*local, Named{0, probed});
        if (inserted) it->second.id = handles_.add(std::make_shared<Record>(Record{probed}));
        id = it->second.id;
        movie = it->second.movie;
    }

    std::int32_t width = 0, height = 0, pixelFormat = 0, rotate = 0;
    // Unknown (the library's {0, 1}) unless the stream says; the UI takes anything unusable for square.
    std::int64_t aspectNum = 0, aspectDen = 1;
    const int first = movie->nb_video >= 1 ? movie->video_index[0] : -1;
    if (first >= 0 && first < movie->nb_streams && first < ff::MovieCtx::kMaxStreams &&
        movie->streams[first] != nullptr) {
        const ff::StreamCtx& stream = *movie->streams[first];
        width = stream.width;
        height = stream.height;
        pixelFormat = pixelFormatCode(stream.pix_fmt);
        // Halves away from zero; the library keeps rotations in [0, 360).
        if (std::isfinite(stream.rotation)) rotate = static_cast<std::int32_t>(std::lround(stream.rotation));
        aspectNum = stream.sample_aspect.num;
        aspectDen = stream.sample_aspect.den;
    }
    return Value(Value::Map{{"handle", id},
                            {"duration", movie->duration},
                            {"width", width},
                            {"height", height},
                            {"pixelFormat", pixelFormat},
                            {"rotate", rotate},
                            {"sampleAspectNum", aspectNum},
                            {"sampleAspectDen", aspectDen}});
}

Value MediaProbe::thumbnail(const std::string& path, std::atomic<bool>* cancel) {
    const std::optional<std::string> local = localMediaPath(path);
    if (!local) return Value();
    // Probed first without the cancel flag: the record stays in the library's cache for the process and must
    // never be one cut short.
    if (ff::getMovieInfo(local->c_str(), nullptr) == nullptr) return Value();
    ff::RequireMvImage request;
    request.ratio = 0.2;
    request.time = ff::Rational{0, 0};  // no time: the ratio of the duration
    request.max_width = 100;
    request.max_height = 80;
    request.fmt = ff::kPixelRgba;
    request.cancel = cancel;
    const std::shared_ptr<ff::VFrameCtx> picture = ff::getMovieImage(local->c_str(), request, nullptr);
    if (!picture || picture->format != AV_PIX_FMT_RGBA || picture->data[0] == nullptr ||
        picture->width <= 0 || picture->height <= 0 || picture->linesize[0] < picture->width * 4)
        return Value();
    const std::size_t size = static_cast<std::size_t>(picture->linesize[0]) * picture->height;
    return Value(Value::Map{{"pixel", embedder::Bytes(picture->data[0], picture->data[0] + size)},
                            {"stride", picture->linesize[0]},
                            {"width", picture->width},
                            {"height", picture->height}});
}

const ff::MovieCtx* MediaProbe::movie(HandleRegistry::Id id) const {
    const std::shared_ptr<Record> record = handles_.find<Record>(id);
    return record ? record->movie : nullptr;
}

}  // namespace host
