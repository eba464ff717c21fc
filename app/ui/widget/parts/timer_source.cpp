/*
 * Wraps QTimer behind the ControlTimer interface, so that controls can be given another source of
 * timers. The caller owns each timer it gets, and destroying it also stops the QTimer inside.
 */
#include "timer_source.h"

#include <QTimer>

namespace cutloom {
namespace {

class QtControlTimer final : public ControlTimer {
  public:
    explicit QtControlTimer(TimerSource::Repeat repeat) {
        timer_.setSingleShot(repeat == TimerSource::Repeat::Once);
        connect(&timer_, &QTimer::timeout, this, &ControlTimer::timeout);
    }

    // On a running timer this starts the wait afresh with the new interval.
    void start(std::chrono::milliseconds interval) override { timer_.start(interval); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

  private:
    QTimer timer_;
};

class QtTimerSource final : public TimerSource {
  public:
    std::unique_ptr<ControlTimer> createTimer(Repeat repeat) override {
        return std::make_unique<QtControlTimer>(repeat);
    }
};

}  // namespace

TimerSource& TimerSource::qt() {
    static QtTimerSource source;
    return source;
}

}  // namespace cutloom
