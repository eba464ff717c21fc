#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "embedder/method_response.h"
#include "embedder/method_result.h"
#include "lottie_animation.h"
#include "media/slot_worker.h"

namespace host {

// One Lottie decoder object of the channel: a loaded animation and its own worker thread, which renders
// "readLottieFrame" requests into media core textures.
//
// One waiting slot: a newer request answers the one still waiting "Cancel" and takes its place; the
// rendering under way always finishes and is answered.
//
// Threads: requests are posted, the size and length read and stop() called on the platform thread; the
// worker renders and answers. Lock order: mutex_ only; never held while rendering.
class LottieHandler {
  public:
    explicit LottieHandler(std::unique_ptr<LottieAnimation> animation);
    // Stops first when the owner has not.
    ~LottieHandler();
    LottieHandler(const LottieHandler&) = delete;
    LottieHandler& operator=(const LottieHandler&) = delete;

    const LottieAnimation& animation() const { return *animation_; }

    // Posts a request: answered later from the worker (or "Cancel" when replaced or stopped).
    void readFrame(double pos, embedder::MethodResult result);

    // Finishes the rendering under way, ends the worker, then answers "Cancel" to a request left being
    // carried out and then to one left waiting. Posts after stop() are answered "Cancel" at once. Not on
    // the worker; later calls do nothing.
    void stop();

    // The frame answer {"width", "height", "pixelFormat": 1, "texture0"}: the rendered B, G, R, A bytes
    // uploaded unchanged as an RGBA texture (its R and B hold blue and red; the UI's program reads them in
    // that order). The texture carries one reference that passes to the receiver of the answer.
    static embedder::MethodResponse renderFrame(LottieAnimation& animation, double pos);

  private:
    struct AsyncLottieDecodeCall {
        double pos;
        embedder::MethodResult result;
    };

    // Worker: takes the waiting request and renders it; false when none waits.
    bool step();

    const std::unique_ptr<LottieAnimation> animation_;  // rendered by the worker only

    std::mutex mutex_;
    std::optional<AsyncLottieDecodeCall> pendingCall_;  // guarded by mutex_
    bool stopped_ = false;                              // guarded by mutex_

    std::optional<AsyncLottieDecodeCall> decodingCall_;  // the worker's, then stop()'s after the join

    SlotWorker worker_;  // last: started after everything it reads, stopped before it goes
};

}  // namespace host
