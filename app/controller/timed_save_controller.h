#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace cutloom {

class ControlTimer;
class TimerSource;

// The auto-save clock: while started, calls its callback every 30 s (the first call a whole period after
// start). The project-file commands stop it for their length and start it again when they end, so an
// auto-save never runs inside a command and the next one comes a full period later. The callback is the
// editor shell's and stays set while the timer stops and starts. GUI thread only.
class TimedSaveController {
  public:
    static constexpr std::chrono::seconds kPeriod{30};

    explicit TimedSaveController(TimerSource& timers);
    ~TimedSaveController();

    // Stops, then starts the periodic timer.
    void start();
    void stop();
    bool isRunning() const { return running_; }

    // Empty: the ticks do nothing.
    void setCallback(std::function<void()> callback) { callback_ = std::move(callback); }

  private:
    void tick();

    std::unique_ptr<ControlTimer> timer_;
    std::function<void()> callback_;
    bool running_ = false;
};

}  // namespace cutloom
