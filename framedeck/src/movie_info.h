#pragma once

#include <atomic>
#include <memory>

#include "ff_codes.h"
#include "framedeck_api.h"
#include "movie_ctx.h"
#include "vframe_ctx.h"

namespace ff {

// The probed record of path (cached for the process), null when the file cannot be opened. Any thread.
FRAMEDECK_API MovieCtx* getMovieInfo(const char* path, std::atomic<bool>* cancel);

// One picture of the file's first usable video stream at req.time (or req.ratio of the duration), reduced
// by a divider to about req.max_width x req.max_height. Empty when the file cannot be probed (one error
// line), has no video that opens, or gives no picture. duration, when given, receives the movie's duration
// as {microseconds, 1000000}. Any thread: each call uses a decoder of its own.
FRAMEDECK_API std::shared_ptr<VFrameCtx> getMovieImage(const char* path, const RequireMvImage& req,
                                                       Rational* duration);

// The divider that getMovieImage uses for a width x height stream and the bounds (0 or less: no bound).
FRAMEDECK_API int thumbnail_divider(int width, int height, int max_width, int max_height);

}  // namespace ff
