#pragma once

#include <memory>
#include <string>
#include <thread>

#include "embedder/export.h"
#include "embedder/run_loop.h"

namespace embedder {

// A dedicated thread running its own RunLoop from construction until stop() or destruction (the platform
// thread is one). Owned and joined by its creator.
class EMBEDDER_API EventLoopThread {
  public:
    explicit EventLoopThread(std::string name);
    ~EventLoopThread();
    EventLoopThread(const EventLoopThread&) = delete;
    EventLoopThread& operator=(const EventLoopThread&) = delete;

    const std::shared_ptr<RunLoop>& loop() const { return loop_; }
    std::thread::id threadId() const { return thread_.get_id(); }

    // Ends the loop (tasks not yet run are dropped) and joins the thread. Not from the thread itself.
    void stop();

  private:
    std::shared_ptr<RunLoop> loop_;
    std::thread thread_;
};

}  // namespace embedder
