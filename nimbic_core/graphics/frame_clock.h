#pragma once

#include <cstdint>

// The clock a render loop paces itself by. The device uses the monotonic clock; tests inject their own
// time so that late frames are computed on given times, not on real sleeps.
class FrameClock {
  public:
    virtual ~FrameClock() = default;
    virtual uint64_t NowNs() = 0;
    // Sleeps until t; false without sleeping when t is already past.
    virtual bool SleepToNs(uint64_t t) = 0;

    // The process-wide monotonic clock (os::GetTimeNs, os::SleepToNs).
    static FrameClock* Monotonic();
};
