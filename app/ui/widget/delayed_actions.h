#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace cutloom {

class ControlTimer;
class TimerSource;

// Actions run once after a delay, on timers of a TimerSource (Qt's in the application, a manual clock in
// tests). Destroying the owner, or cancelAll, drops the actions not yet run; an action may schedule or
// cancel actions but must not destroy their owner. GUI thread only.
class DelayedActions {
  public:
    explicit DelayedActions(TimerSource& timers);
    ~DelayedActions();
    DelayedActions(const DelayedActions&) = delete;
    DelayedActions& operator=(const DelayedActions&) = delete;

    void after(std::chrono::milliseconds delay, std::function<void()> action);
    void cancelAll();
    std::size_t pendingCount() const { return pending_.size(); }

  private:
    void fired(ControlTimer* timer, const std::function<void()>& action);
    void dropSpent();

    TimerSource& timers_;
    std::vector<std::unique_ptr<ControlTimer>> pending_;
    // Timers that have fired; deleted once no timeout is being delivered (a timer never goes inside its own).
    std::vector<std::unique_ptr<ControlTimer>> spent_;
    int firing_ = 0;
};

}  // namespace cutloom
