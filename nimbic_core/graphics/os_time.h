#pragma once

#include <cstdint>

#include "graphics/nb_export.h"

namespace os {

// The monotonic clock in nanoseconds.
uint64_t GetTimeNs();

// Sleeps until the monotonic time t (ns). False without sleeping when t is already past, true after.
bool SleepToNs(uint64_t t);

// The same contract in microsecond steps of at most 999,999 us.
bool SleepToNsFast(uint64_t t);

// One step of SleepToNsFast for remaining_ns still to go: ceil(remaining / 1000) us, capped at 999,999.
uint64_t SleepStepUs(uint64_t remaining_ns);

}  // namespace os

// os::GetTimeNs for hosts; any thread.
NB_EXPORT uint64_t nb_os_gettime_ns(void);
