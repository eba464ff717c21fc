#pragma once

// Support of the client tests: the real host services in-process, as the program registers them, on an
// engine whose UI loop runs on the test thread (the test thread plays the GUI thread), with the test
// thread's host-service client installed over the engine's UI messenger; and a way to run a client
// coroutine to its end on that loop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "embedder/engine.h"
#include "embedder/method_channel.h"
#include "embedder/task.h"
#include "embeded_plugin/embeded_platform.h"
#include "host/host_methods.h"
#include "host/host_plugin.h"
#include "support/loop_runner.h"
#include "support/temp_dir.h"

namespace clients_test {

inline host::HostOptions hostOptions(const std::filesystem::path& logs) {
    host::HostOptions options;
    options.log.directory = logs;
    options.log.systemLog = host::HostLogOptions::SystemLog::Off;
    const char* path = std::getenv("PATH");
    options.searchPath = path != nullptr ? path : "";
    return options;
}

// The host services and the test thread's client. One per test.
class InProcessHost {
  public:
    // Without options: the log goes to a private folder, the system log is off, ffmpeg is looked up on PATH.
    explicit InProcessHost(std::optional<host::HostOptions> options = std::nullopt)
        : plugin_(host::HostPlugin::registerWith(engine_.registrarFor(std::string(host::kHostChannelName)),
                                                 engine_.platformLoop(),
                                                 options ? std::move(*options) : hostOptions(logs_.path()))) {
        cutloom::EmbededPlatform::install(engine_.uiMessenger());
    }
    ~InProcessHost() { cutloom::EmbededPlatform::uninstall(); }

    // Runs start on the UI loop, then the loop until the coroutine it made has ended; its value, or what it
    // threw is thrown here. A coroutine still running at the limit fails the test.
    template <typename T>
    T run(const std::function<embedder::Task<T>()>& start,
          std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::optional<T> result;
        std::exception_ptr failure;
        const auto body = [&]() -> embedder::Task<void> {
            try {
                result.emplace(co_await start());
            } catch (...) {
                failure = std::current_exception();
            }
            runner_.finish();
        };
        finishRun(body, limit);
        if (failure) std::rethrow_exception(failure);
        if (!result) throw std::runtime_error("the coroutine did not end in time");
        return std::move(*result);
    }
    void runVoid(const std::function<embedder::Task<void>()>& start,
                 std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        run<bool>(
            [&]() -> embedder::Task<bool> {
                co_await start();
                co_return true;
            },
            limit);
    }

    // Runs the loop until a task calls finish() or the limit passes (false then).
    bool runLoop(embedder::LoopTask start, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return runner_.run(std::move(start), limit);
    }
    void finish() { runner_.finish(); }

    // Puts a tap in front of the host's dispatcher: every call that reaches the host is noted (on the
    // platform thread) and then handled by the host's own method table.
    void tapCalls() {
        embedder::MethodChannel(engine_.platformMessenger(), std::string(host::kHostChannelName))
            .setMethodCallHandler(
                [this, plugin = plugin_](const embedder::MethodCall& call, embedder::MethodResult result) {
                    {
                        std::lock_guard lock(tapMutex_);
                        tapped_.push_back(call);
                    }
                    plugin->methods().dispatch(call, std::move(result));
                });
    }
    // The calls of a method that reached the host so far, in arrival order.
    std::vector<embedder::Value> callsOf(const std::string& method) const {
        std::lock_guard lock(tapMutex_);
        std::vector<embedder::Value> arguments;
        for (const embedder::MethodCall& call : tapped_)
            if (call.method == method) arguments.push_back(call.argument);
        return arguments;
    }

    // The methods of every call that reached the host so far, in arrival order.
    std::vector<std::string> methodsCalled() const {
        std::lock_guard lock(tapMutex_);
        std::vector<std::string> methods;
        for (const embedder::MethodCall& call : tapped_)
            methods.push_back(call.method);
        return methods;
    }

    host::HostPlugin& plugin() { return *plugin_; }
    embedder::Engine& engine() { return engine_; }
    const std::filesystem::path& logDirectory() const { return logs_.path(); }

  private:
    template <typename Body>
    void finishRun(const Body& body, std::chrono::milliseconds limit) {
        std::optional<embedder::Task<void>> task;
        const bool ended = runner_.run([&] { task.emplace(body()); }, limit);
        if (!ended) ADD_FAILURE() << "a client coroutine did not end within the limit";
    }

    host_test::TempDir logs_;
    mutable std::mutex tapMutex_;
    std::vector<embedder::MethodCall> tapped_;  // guarded by tapMutex_: written on the platform thread
    embedder::testing::LoopRunner runner_;
    embedder::Engine engine_{runner_.loop()};
    std::shared_ptr<host::HostPlugin> plugin_;
};

}  // namespace clients_test
