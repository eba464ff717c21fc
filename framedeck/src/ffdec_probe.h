#pragma once

#include <atomic>
#include <cstdint>

#include "movie_ctx.h"

struct AVFormatContext;
struct AVStream;

namespace ff {

// Builders of one stream record each, appended to movie's streams (nothing is appended, and null comes
// back, when the movie has no free slot). container_duration is in microseconds; unreliable marks a
// container duration estimated from the bit rate. probed, when given, is the probe's own demuxer of st, whose
// stream information was read and which nothing has read since: the video's first frames are decoded from
// it instead of from a second opening of the file, which would read the stream information again.
StreamCtx* probe_video_stream(MovieCtx* movie, AVStream* st, int64_t container_duration, bool unreliable,
                              std::atomic<bool>* cancel, AVFormatContext* probed = nullptr);
StreamCtx* probe_audio_stream(MovieCtx* movie, AVStream* st, int64_t container_duration, bool unreliable,
                              std::atomic<bool>* cancel);
// Null (nothing appended) for any codec other than SubRip.
StreamCtx* probe_subtitle_stream(MovieCtx* movie, AVStream* st);

// Display rotation in degrees within [0, 360): the "rotate" tag first, the display matrix second.
FRAMEDECK_API double get_rotation(AVStream* st);

}  // namespace ff
