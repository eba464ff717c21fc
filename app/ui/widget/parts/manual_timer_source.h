#pragma once

#include <chrono>
#include <memory>

#include "timer_source.h"

namespace cutloom {

// A source whose time moves only when told to: tests of the controls, and of the screens built from them,
// make their timers here and step the clock with advance(). Its timers may outlive it (they then never fire).
class ManualTimerSource final : public TimerSource {
  public:
    ManualTimerSource();
    ~ManualTimerSource() override;

    std::unique_ptr<ControlTimer> createTimer(Repeat repeat) override;

    // Moves the clock forward, firing every timer that falls due on the way, in the order of their deadlines
    // (a periodic timer as often as its interval fits). A timer that a timeout starts, stops or deletes takes
    // part in the rest of the step as such.
    void advance(std::chrono::milliseconds step);

    std::chrono::milliseconds now() const;
    // How many timers of this source are running.
    int activeCount() const;

  private:
    struct Clock;
    class Timer;
    std::shared_ptr<Clock> clock_;
};

}  // namespace cutloom
