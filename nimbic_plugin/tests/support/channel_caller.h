#pragma once

// Calls on the channel "nimbic" from a UI side driven by a RunLoop on the test thread: each call runs the
// loop until its answer arrives.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "embedder/method_channel.h"
#include "embedder/run_loop.h"
#include "support/loop_runner.h"

namespace nimbic_test {

class ChannelCaller {
  public:
    // The UI loop the calls run on; give it to the engine.
    const std::shared_ptr<embedder::RunLoop>& loop() const { return runner_.loop(); }

    embedder::MethodResponse call(const embedder::MethodChannel& channel, const std::string& method,
                                  embedder::Value argument = {}) {
        std::optional<embedder::MethodResponse> response;
        runner_.run([&] {
            channel.invokeMethod(method, argument, [&](const embedder::MethodResponse& answer) {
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

  private:
    embedder::testing::LoopRunner runner_;
};

}  // namespace nimbic_test
