#pragma once

// Runs the Qt event loop of the test thread until quit() or a time limit.
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace embedder::testing {

class QtRunner {
  public:
    // False on time-out.
    bool run(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        bool timedOut = false;
        QTimer::singleShot(limit, &loop_, [&] {
            timedOut = true;
            loop_.quit();
        });
        loop_.exec();
        return !timedOut;
    }
    void quit() { loop_.quit(); }

  private:
    QEventLoop loop_;
};

}  // namespace embedder::testing
