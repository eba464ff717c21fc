#pragma once

// Runs a RunLoop on the test thread until a task calls finish() or the time runs out.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "embedder/run_loop.h"

namespace embedder::testing {

class LoopRunner {
  public:
    LoopRunner() : loop_(RunLoop::create()) {}
    ~LoopRunner() { loop_->shutdown(); }

    const std::shared_ptr<RunLoop>& loop() const { return loop_; }

    // Runs start on the loop, then the loop until finish(); answers false on time-out.
    bool run(LoopTask start, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        auto active = std::make_shared<bool>(true);
        timedOut_ = false;
        loop_->post(std::move(start));
        loop_->postDelayed(limit, [this, active] {
            if (!*active) return;
            timedOut_ = true;
            loop_->quit();
        });
        loop_->run();
        *active = false;
        return !timedOut_;
    }
    void finish() { loop_->quit(); }

  private:
    std::shared_ptr<RunLoop> loop_;
    bool timedOut_ = false;
};

}  // namespace embedder::testing
