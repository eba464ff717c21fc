#pragma once

#include <memory>

#include "control_timer.h"

namespace cutloom {

// Makes the timers of the controls (see ControlTimer). A source outlives nothing it made: each timer works
// on its own once created.
class TimerSource {
  public:
    enum class Repeat { Once, Periodic };

    virtual ~TimerSource() = default;

    virtual std::unique_ptr<ControlTimer> createTimer(Repeat repeat) = 0;

    // The source of Qt timers on the calling thread's event loop; stateless, shared by every control.
    static TimerSource& qt();
};

}  // namespace cutloom
