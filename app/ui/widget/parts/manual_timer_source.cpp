#include "manual_timer_source.h"

#include <algorithm>
#include <vector>

namespace cutloom {

struct ManualTimerSource::Clock {
    std::chrono::milliseconds now{0};
    std::vector<Timer*> timers;  // every live timer made here; each removes itself when deleted
};

class ManualTimerSource::Timer final : public ControlTimer {
  public:
    Timer(std::shared_ptr<Clock> clock, Repeat repeat) : clock_(std::move(clock)), repeat_(repeat) {
        clock_->timers.push_back(this);
    }
    ~Timer() override { std::erase(clock_->timers, this); }

    void start(std::chrono::milliseconds interval) override {
        interval_ = std::max(interval, std::chrono::milliseconds(0));
        deadline_ = clock_->now + interval_;
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    std::chrono::milliseconds deadline() const { return deadline_; }

    // Called by the clock when the deadline is reached.
    void fire() {
        if (repeat_ == Repeat::Once) {
            active_ = false;
        } else {
            // A periodic timer of interval 0 would fire forever within one step; it moves by 1 ms at least.
            deadline_ += std::max(interval_, std::chrono::milliseconds(1));
        }
        emit timeout();
    }

  private:
    std::shared_ptr<Clock> clock_;
    Repeat repeat_;
    std::chrono::milliseconds interval_{0};
    std::chrono::milliseconds deadline_{0};
    bool active_ = false;
};

ManualTimerSource::ManualTimerSource() : clock_(std::make_shared<Clock>()) {}

// Timers that outlive the source keep the clock, which is never advanced again.
ManualTimerSource::~ManualTimerSource() = default;

std::unique_ptr<ControlTimer> ManualTimerSource::createTimer(Repeat repeat) {
    return std::make_unique<Timer>(clock_, repeat);
}

void ManualTimerSource::advance(std::chrono::milliseconds step) {
    const std::chrono::milliseconds end = clock_->now + std::max(step, std::chrono::milliseconds(0));
    for (;;) {
        Timer* due = nullptr;
        for (Timer* timer : clock_->timers) {
            if (timer->isActive() && timer->deadline() <= end &&
                (!due || timer->deadline() < due->deadline())) {
                due = timer;
            }
        }
        if (!due) break;
        clock_->now = std::max(clock_->now, due->deadline());
        due->fire();
    }
    clock_->now = end;
}

std::chrono::milliseconds ManualTimerSource::now() const {
    return clock_->now;
}

int ManualTimerSource::activeCount() const {
    return static_cast<int>(std::count_if(clock_->timers.begin(), clock_->timers.end(),
                                          [](const Timer* timer) { return timer->isActive(); }));
}

}  // namespace cutloom
