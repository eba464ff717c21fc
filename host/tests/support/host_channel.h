#pragma once

// The UI's end of the host-service channel in a Qt-free test: an engine whose UI loop runs on the test
// thread, the host plug-in registered on it as the program registers it, and calls that run the loop until
// their answer arrives. Every call goes through the standard method codec both ways.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "embedder/engine.h"
#include "embedder/method_channel.h"
#include "host/host_methods.h"
#include "host/host_plugin.h"
#include "support/loop_runner.h"

namespace host_test {

class HostChannel {
  public:
    explicit HostChannel(host::HostOptions options)
        : plugin_(host::HostPlugin::registerWith(engine_.registrarFor(std::string(host::kHostChannelName)),
                                                 engine_.platformLoop(), std::move(options))) {}

    embedder::MethodResponse call(const std::string& method, embedder::Value argument = {}) {
        std::optional<embedder::MethodResponse> response;
        runner_.run([&] {
            ui_.invokeMethod(method, argument, [&](const embedder::MethodResponse& answer) {
                response = answer;
                runner_.finish();
            });
        });
        if (!response) {
            ADD_FAILURE() << "no answer to \"" << method << "\"";
            return embedder::MethodResponse::error("TEST_TIMEOUT");
        }
        return *response;
    }

    // Runs start on the UI loop, then the loop until a task calls finish() (e.g. an answer or event handler);
    // false when the limit passes first.
    bool run(embedder::LoopTask start, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return runner_.run(std::move(start), limit);
    }
    void finish() { runner_.finish(); }

    host::HostPlugin& plugin() { return *plugin_; }
    const embedder::MethodChannel& ui() const { return ui_; }
    embedder::Engine& engine() { return engine_; }

  private:
    embedder::testing::LoopRunner runner_;
    embedder::Engine engine_{runner_.loop()};
    std::shared_ptr<host::HostPlugin> plugin_;
    embedder::MethodChannel ui_{engine_.uiMessenger(), std::string(host::kHostChannelName)};
};

}  // namespace host_test
