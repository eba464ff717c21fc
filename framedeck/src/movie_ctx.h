#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ff_codes.h"
#include "ff_rational.h"
#include "framedeck_api.h"

namespace ff {

struct MovieCtx;

// One SubRip cue; start == end, in microseconds.
struct Subtitle {
    int64_t start = 0;
    int64_t end = 0;
    std::string text;
};

// One probed stream. Made by the probe and never changed afterwards; lives for the process, so its
// address may be held and compared anywhere.
struct FRAMEDECK_API StreamCtx {
    // Common head.
    int32_t index = 0;  // FFmpeg's stream index in the file
    StreamType type = kStreamVideo;
    Rational time_base;
    int64_t duration = 0;  // time_base units
    int64_t start_time = 0;
    MovieCtx* movie = nullptr;

    // Video.
    int32_t width = 0;
    int32_t height = 0;
    int32_t codec_pix_fmt = -1;
    int32_t decoded_pix_fmt = -1;
    int32_t pix_fmt = -1;  // the format frames arrive in
    double rotation = 0;   // display rotation in degrees, [0, 360)
    bool still_image = false;
    Rational sample_aspect;
    Rational frame_rate;

    // Audio.
    uint64_t channel_layout = 0;
    int32_t channels = 0;
    int32_t sample_rate = 0;
    int32_t sample_fmt = -1;

    // Subtitle (SubRip only), in packet order.
    std::vector<Subtitle> subtitles;
};

// One probed media file and its usable streams, in the file's stream order. Made by the probe, never
// changed afterwards and kept for the life of the process.
struct FRAMEDECK_API MovieCtx {
    static constexpr int kMaxStreams = 32;
    static constexpr int kMaxPerKind = 8;

    MovieCtx() = default;
    ~MovieCtx();
    MovieCtx(const MovieCtx&) = delete;
    MovieCtx& operator=(const MovieCtx&) = delete;

    std::string path;
    StreamCtx* streams[kMaxStreams] = {};  // owned
    int32_t nb_streams = 0;
    int64_t start_time = 0;  // microseconds; AV_NOPTS_VALUE when unknown
    int64_t duration = 0;    // microseconds, never negative
    int64_t bit_rate = 0;
    // Entry k: the position in streams of the k-th stream of that kind.
    uint8_t audio_index[kMaxPerKind] = {};
    uint8_t video_index[kMaxPerKind] = {};
    uint8_t subtitle_index[kMaxPerKind] = {};
    int32_t nb_audio = 0;
    int32_t nb_video = 0;
    int32_t nb_subtitle = 0;
};

// The time in the file (microseconds) that request time 0 stands for, for a stream of that type; 0 when the
// movie's start is unknown. Pictures keep the file's time line: the movie's start time, whatever its sign.
// Samples count from the same start, but never from before 0: what a file holds before 0 (the samples an
// Opus pre-skip or an edit list leaves out) is never heard, and no silence stands in for it, so the samples
// from request time 0 on are those the file plays from its time 0. The sound of a file that starts before 0
// therefore comes that much ahead of its pictures (an Opus pre-skip: about 7 ms).
FRAMEDECK_API int64_t request_origin(const MovieCtx* movie, StreamType type);

}  // namespace ff
