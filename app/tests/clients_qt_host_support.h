#pragma once

// Support of the tests that reach the host from the GUI thread: the real host services in-process on an
// engine whose UI loop is the Qt loop of the test thread (the test thread plays the GUI thread, so QProcess
// and the embedder's tasks run in one loop), the thread's host-service client, and a way to run a client
// coroutine to its end.
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "embedder/engine.h"
#include "embedder/qt/qt_event_loop.h"
#include "embedder/task.h"
#include "embeded_plugin/embeded_platform.h"
#include "host/host_methods.h"
#include "host/host_plugin.h"
#include "support/qt_runner.h"
#include "support/temp_dir.h"

namespace clients_qt_test {

class QtHost {
  public:
    // searchPath: where the host looks for the ffmpeg program.
    explicit QtHost(std::string searchPath) {
        host::HostOptions options;
        options.log.directory = logs_.path();
        options.log.systemLog = host::HostLogOptions::SystemLog::Off;
        options.searchPath = std::move(searchPath);
        engine_ = std::make_unique<embedder::Engine>(loop_);
        plugin_ = host::HostPlugin::registerWith(engine_->registrarFor(std::string(host::kHostChannelName)),
                                                 engine_->platformLoop(), std::move(options));
        cutloom::EmbededPlatform::install(engine_->uiMessenger());
    }
    ~QtHost() {
        cutloom::EmbededPlatform::uninstall();
        plugin_.reset();
        engine_.reset();
        loop_->shutdown();
    }
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    // Starts the coroutine on the GUI thread and runs the Qt loop until it has ended; its value, or what it
    // threw is thrown here. One still running at the limit fails the test.
    template <typename T>
    T run(const std::function<embedder::Task<T>()>& start,
          std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::optional<T> result;
        std::exception_ptr failure;
        bool ended = false;
        const auto body = [&]() -> embedder::Task<void> {
            try {
                result.emplace(co_await start());
            } catch (...) {
                failure = std::current_exception();
            }
            ended = true;
            runner_.quit();
        };
        embedder::Task<void> task = body();
        if (!ended && !runner_.run(limit)) ADD_FAILURE() << "a client coroutine did not end within the limit";
        if (failure) std::rethrow_exception(failure);
        if (!result) throw std::runtime_error("the coroutine did not end in time");
        return std::move(*result);
    }

    // Runs the Qt loop until the condition holds (checked every 10 ms); false at the limit.
    bool runUntil(const std::function<bool()>& condition,
                  std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // The context ends a pending quit with the host, so a destroyed host is never touched.
            QTimer::singleShot(10, &timerContext_, [this] { runner_.quit(); });
            runner_.run(limit);
        }
        return true;
    }

  private:
    QObject timerContext_;
    host_test::TempDir logs_;
    std::shared_ptr<embedder::QtEventLoop> loop_ = embedder::QtEventLoop::create();
    embedder::testing::QtRunner runner_;
    std::unique_ptr<embedder::Engine> engine_;
    std::shared_ptr<host::HostPlugin> plugin_;
};

}  // namespace clients_qt_test
