#pragma once

// Calls on the channel "nimbic" from a UI side driven by a RunLoop on the test thread: each call runs the
// loop until its answer arrives.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "embedder/method_channel.h"
#include "embedder/run_loop.h"

namespace nimbic_test {

class ChannelCaller {
  public:
    explicit ChannelCaller(std::shared_ptr<embedder::RunLoop> loop) : loop_(std::move(loop)) {}

    embedder::MethodResponse call(const embedder::MethodChannel& channel, const std::string& method,
                                  embedder::Value argument = {}) {
        std::optional<embedder::MethodResponse> response;
        auto waiting = std::make_shared<bool>(true);
        loop_->post([&] {
            channel.invokeMethod(method, argument, [&, waiting](const embedder::MethodResponse& answer) {
                response = answer;
                *waiting = false;
                loop_->quit();
            });
        });
        loop_->postDelayed(std::chrono::seconds(10), [this, waiting] {
            if (*waiting) loop_->quit();
        });
        loop_->run();
        *waiting = false;
        if (!response) {
            ADD_FAILURE() << "no answer to \"" << method << "\"";
            return embedder::MethodResponse::error("TEST_TIMEOUT");
        }
        return *response;
    }

  private:
    std::shared_ptr<embedder::RunLoop> loop_;
};

}  // namespace nimbic_test
