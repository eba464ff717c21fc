#pragma once

#include <QObject>

#include <chrono>

namespace cutloom {

// A timer of a control: the spin box's correction delay, the progress dialog's poll, the scrolling text's
// jump. Controls take their timers from a TimerSource, so that tests step time by hand (ManualTimerSource)
// and the screens run on Qt's timers. GUI thread only.
class ControlTimer : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // Starts the timer, or restarts a running one: the first timeout comes one interval from now.
    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

  signals:
    void timeout();
};

}  // namespace cutloom
