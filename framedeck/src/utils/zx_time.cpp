/*
 * Reads the raw monotonic clock and adds a whole-second offset that is measured once and shared by
 * all the functions, so their results lie on one time line and differ only in unit.
 */
#include "utils/zx_time.h"

#include <ctime>

namespace zx::time {

namespace {

// Wall seconds minus raw monotonic seconds, read once per process (thread-safe static initialisation).
int64_t epoch_offset() {
    static const int64_t s_offset = [] {
        struct timespec mono {};
        clock_gettime(CLOCK_MONOTONIC_RAW, &mono);
        // With wall time 1000 s and a monotonic reading of 40 s the offset is 960; a later reading
        // of 42.5 s gives 1002.5 s. Fractions are dropped here, so results can differ from wall
        // time by up to about a second.
        return static_cast<int64_t>(::time(nullptr)) - static_cast<int64_t>(mono.tv_sec);
    }();
    return s_offset;
}

struct timespec raw_now() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return ts;
}

}  // namespace

void cpu_pts(int64_t* seconds, int64_t* nanoseconds) {
    // The offset is taken before the clock is read, so even the first result is not earlier than
    // the reading behind the offset.
    int64_t offset = epoch_offset();
    struct timespec ts = raw_now();
    if (seconds) *seconds = offset + ts.tv_sec;
    if (nanoseconds) *nanoseconds = ts.tv_nsec;
}

int64_t cpu_nano_pts() {
    int64_t offset = epoch_offset();
    struct timespec ts = raw_now();
    return (offset + ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t cpu_usec_pts() {
    int64_t offset = epoch_offset();
    struct timespec ts = raw_now();
    // The division truncates: 1999 ns count as 1 microsecond.
    return (offset + ts.tv_sec) * 1000000LL + ts.tv_nsec / 1000;
}

int64_t cpu_msec_pts() {
    int64_t offset = epoch_offset();
    struct timespec ts = raw_now();
    return (offset + ts.tv_sec) * 1000LL + ts.tv_nsec / 1000000;
}

}  // namespace zx::time
