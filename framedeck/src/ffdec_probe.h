#pragma once

#include <atomic>
#include <cstdint>

#include "movie_ctx.h"

struct AVStream;

namespace ff {

// Builders of one stream record each, appended to movie's streams (nothing is appended, and null comes
// back, when the movie has no free slot). container_duration is in microseconds; unreliable marks a
// container duration estimated from the bit rate.
StreamCtx* probe_video_stream(MovieCtx* movie, AVStream* st, int64_t container_duration, bool unreliable,
                              std::atomic<bool>* cancel);
StreamCtx* probe_audio_stream(MovieCtx* movie, AVStream* st, int64_t container_duration, bool unreliable,
                              std::atomic<bool>* cancel);
// Null (nothing appended) for any codec other than SubRip.
StreamCtx* probe_subtitle_stream(MovieCtx* movie, AVStream* st);

// Display rotation in degrees within [0, 360): the "rotate" tag first, the display matrix second.
FRAMEDECK_API double get_rotation(AVStream* st);

}  // namespace ff
