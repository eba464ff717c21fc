/*
 * Gives every action its own one-shot timer, which moves from the pending list to the spent list
 * when it fires or is cancelled. Spent timers are deleted on the next after or cancelAll made
 * while no action is running.
 */
#include "ui/widget/delayed_actions.h"

#include <algorithm>
#include <utility>

#include "ui/widget/parts/control_timer.h"
#include "ui/widget/parts/timer_source.h"

namespace cutloom {

DelayedActions::DelayedActions(TimerSource& timers) : timers_(timers) {}

DelayedActions::~DelayedActions() = default;

void DelayedActions::after(std::chrono::milliseconds delay, std::function<void()> action) {
    dropSpent();
    std::unique_ptr<ControlTimer> timer = timers_.createTimer(TimerSource::Repeat::Once);
    ControlTimer* raw = timer.get();
    QObject::connect(raw, &ControlTimer::timeout, raw,
                     [this, raw, action = std::move(action)] { fired(raw, action); });
    pending_.push_back(std::move(timer));
    raw->start(delay);
}

void DelayedActions::cancelAll() {
    for (std::unique_ptr<ControlTimer>& timer : pending_) {
        timer->stop();
        spent_.push_back(std::move(timer));
    }
    pending_.clear();
    dropSpent();
}

void DelayedActions::fired(ControlTimer* timer, const std::function<void()>& action) {
    const auto found =
        std::find_if(pending_.begin(), pending_.end(),
                     [timer](const std::unique_ptr<ControlTimer>& t) { return t.get() == timer; });
    if (found == pending_.end()) return;
    // Moved before the action runs, so that the action can schedule or cancel without touching
    // this entry.
    spent_.push_back(std::move(*found));
    pending_.erase(found);
    // Nonzero keeps dropSpent from deleting the timer whose connection holds the running action.
    ++firing_;
    action();
    --firing_;
}

void DelayedActions::dropSpent() {
    if (firing_ == 0) spent_.clear();
}

}  // namespace cutloom
