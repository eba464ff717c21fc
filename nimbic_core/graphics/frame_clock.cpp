/*
 * Wraps the os time functions as a FrameClock, sharing one static instance that callers must not
 * delete.
 */
#include "graphics/frame_clock.h"

#include "graphics/os_time.h"

namespace {

class MonotonicClock : public FrameClock {
  public:
    uint64_t NowNs() override { return os::GetTimeNs(); }
    bool SleepToNs(uint64_t t) override { return os::SleepToNs(t); }
};

}  // namespace

FrameClock* FrameClock::Monotonic() {
    static MonotonicClock clock;
    return &clock;
}
