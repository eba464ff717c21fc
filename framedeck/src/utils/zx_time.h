#pragma once

#include <cstdint>

#include "framedeck_api.h"

// The library's clock: the raw monotonic clock (not adjusted by time synchronisation) shifted by an offset
// fixed at the first reading, so that values start close to Unix-epoch time and never go backwards.
namespace zx::time {

// Whole seconds and the nanoseconds within the second; either output may be null.
FRAMEDECK_API void cpu_pts(int64_t* seconds, int64_t* nanoseconds);
FRAMEDECK_API int64_t cpu_nano_pts();
FRAMEDECK_API int64_t cpu_usec_pts();
FRAMEDECK_API int64_t cpu_msec_pts();

}  // namespace zx::time
