/*
 * Turns a periodic timer's timeouts into callback calls, with running_ as a second gate: a tick
 * arriving after stop() calls nothing.
 */
#include "controller/timed_save_controller.h"

#include <QObject>

#include "ui/widget/parts/control_timer.h"
#include "ui/widget/parts/timer_source.h"

namespace cutloom {

TimedSaveController::TimedSaveController(TimerSource& timers)
    : timer_(timers.createTimer(TimerSource::Repeat::Periodic)) {
    QObject::connect(timer_.get(), &ControlTimer::timeout, timer_.get(), [this] { tick(); });
}

// Defined here because unique_ptr needs the complete ControlTimer to delete it, and the header
// only declares that type.
TimedSaveController::~TimedSaveController() = default;

void TimedSaveController::start() {
    stop();
    running_ = true;
    timer_->start(kPeriod);
}

void TimedSaveController::stop() {
    running_ = false;
    timer_->stop();
}

void TimedSaveController::tick() {
    // A copy: the callback may replace itself.
    const std::function<void()> callback = callback_;
    if (running_ && callback) callback();
}

}  // namespace cutloom
