/*
 * Serves frame requests for one loaded animation on a worker thread and turns each rendered frame
 * into a texture answer. Control passes from readFrame(), which fills pendingCall_, to step(),
 * which moves the request to decodingCall_, renders without holding mutex_ and answers. stop()
 * first turns new requests away, then ends the worker, then cancels whatever either slot still
 * holds.
 */
#include "lottie_handler.h"

#include <utility>

#include "graphics/gs_c_api.h"
#include "media/decode_requests.h"

namespace host {

using embedder::MethodResponse;
using embedder::Value;

namespace {

constexpr int kTextureRgba = 0;  // media core texture format of the rendered bytes

}  // namespace

LottieHandler::LottieHandler(std::unique_ptr<LottieAnimation> animation)
    : animation_(std::move(animation)), worker_("host-lottie", [this] { return step(); }) {}

LottieHandler::~LottieHandler() {
    stop();
}

MethodResponse LottieHandler::renderFrame(LottieAnimation& animation, double pos) {
    const std::vector<std::uint32_t> pixels = animation.render(pos);
    const auto width = static_cast<std::uint32_t>(animation.width());
    const auto height = static_cast<std::uint32_t>(animation.height());
    // The media core copies the pixels within the call.
    void* texture = createGsTexture(reinterpret_cast<const std::uint8_t*>(pixels.data()), width * 4,
                                    kTextureRgba, width, height);
    return MethodResponse::success(
        Value(Value::Map{{"width", animation.width()},
                         {"height", animation.height()},
                         {"pixelFormat", kFrameRgba},
                         {"texture0", static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(texture))}}));
}

void LottieHandler::readFrame(double pos, embedder::MethodResult result) {
    std::optional<AsyncLottieDecodeCall> replaced;
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            // exchange() gives back the request that was still waiting, or nothing when the slot
            // was free, so a first request cancels nobody.
            replaced = std::exchange(pendingCall_, AsyncLottieDecodeCall{pos, std::move(result)});
        } else {
            replaced = AsyncLottieDecodeCall{pos, std::move(result)};
        }
    }
    if (replaced) replaced->result.respond(canceledAnswer());
    worker_.wake();
}

bool LottieHandler::step() {
    {
        std::lock_guard lock(mutex_);
        // The request moves to a member and not to a local variable, so that stop() can still
        // reach and answer it after the worker has ended.
        decodingCall_ = std::exchange(pendingCall_, std::nullopt);
    }
    if (!decodingCall_) return false;
    answerFrame(decodingCall_->result, renderFrame(*animation_, decodingCall_->pos));
    decodingCall_.reset();
    return true;
}

void LottieHandler::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    // Called without mutex_, since step() locks it and the worker could otherwise not finish.
    worker_.stop();
    std::optional<AsyncLottieDecodeCall> pending;
    {
        std::lock_guard lock(mutex_);
        pending = std::exchange(pendingCall_, std::nullopt);
    }
    if (decodingCall_) decodingCall_->result.respond(canceledAnswer());
    if (pending) pending->result.respond(canceledAnswer());
    decodingCall_.reset();
}

}  // namespace host
