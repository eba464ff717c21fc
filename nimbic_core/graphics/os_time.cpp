/*
 * Reads the monotonic clock and sleeps to absolute times on it, either in one relative nanosleep
 * or in capped steps that re-read the clock.
 */
#include "graphics/os_time.h"

#include <cerrno>
#include <ctime>

#include <unistd.h>

namespace os {

uint64_t GetTimeNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

bool SleepToNs(uint64_t t) {
    const uint64_t now = GetTimeNs();
    if (t < now) return false;
    const uint64_t delta = t - now;
    timespec req{static_cast<time_t>(delta / 1000000000ULL), static_cast<long>(delta % 1000000000ULL)};
    timespec rem{};
    // A signal ends nanosleep early with EINTR; rem holds the unslept time to go on with.
    while (nanosleep(&req, &rem) == -1 && errno == EINTR)
        req = rem;
    return true;
}

uint64_t SleepStepUs(uint64_t remaining_ns) {
    // Rounds up so that 1 ns still sleeps 1 us instead of spinning; the cap is there because
    // usleep may reject 1,000,000 or more.
    const uint64_t us = (remaining_ns + 999) / 1000;
    return us > 999999 ? 999999 : us;
}

bool SleepToNsFast(uint64_t t) {
    uint64_t now = GetTimeNs();
    if (t < now) return false;
    do {
        usleep(static_cast<useconds_t>(SleepStepUs(t - now)));
        now = GetTimeNs();
    } while (now < t);
    return true;
}

}  // namespace os

NB_EXPORT uint64_t nb_os_gettime_ns(void) {
    return os::GetTimeNs();
}
