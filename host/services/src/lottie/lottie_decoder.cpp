/*
 * Renders animation frames for requests that may arrive faster than they can be drawn. readFrame()
 * puts a request into pending_ and wakes the worker, whose step() moves it to decoding_, draws it
 * with renderFrame() and answers it. pending_ and stopped_ are shared under mutex_, while
 * decoding_ is used outside the lock, so stop() must end the worker before it touches decoding_.
 */
#include "lottie_decoder.h"

#include <utility>

#include "graphics/gs_c_api.h"
#include "media/decode_requests.h"

namespace host {

using embedder::MethodResponse;
using embedder::Value;

namespace {

constexpr int kTextureRgba = 0;  // media core texture format of the rendered bytes

}  // namespace

LottieDecoder::LottieDecoder(std::unique_ptr<LottieAnimation> animation)
    : animation_(std::move(animation)), worker_("host-lottie", [this] { return step(); }) {}

LottieDecoder::~LottieDecoder() {
    stop();
}

MethodResponse LottieDecoder::renderFrame(LottieAnimation& animation, double pos) {
    const std::vector<std::uint32_t> pixels = animation.render(pos);
    // load() refuses sides above 4096, so these casts lose nothing, and a row takes at most 4096 *
    // 4 = 16384 bytes.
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

void LottieDecoder::readFrame(double pos, embedder::MethodResult result) {
    std::optional<FrameCall> replaced;
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            replaced = std::exchange(pending_, FrameCall{pos, std::move(result)});
        } else {
            // After stop() the new request goes straight into replaced, so it is canceled below
            // and does not wait in a slot that no worker empties.
            replaced = FrameCall{pos, std::move(result)};
        }
    }
    if (replaced) replaced->result.respond(canceledAnswer());
    worker_.wake();
}

bool LottieDecoder::step() {
    {
        std::lock_guard lock(mutex_);
        decoding_ = std::exchange(pending_, std::nullopt);
    }
    if (!decoding_) return false;
    answerFrame(decoding_->result, renderFrame(*animation_, decoding_->pos));
    decoding_.reset();
    return true;
}

void LottieDecoder::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    worker_.stop();
    std::optional<FrameCall> pending;
    {
        std::lock_guard lock(mutex_);
        // No request can enter pending_ once stopped_ is set, so this swap leaves the slot empty
        // for good.
        pending = std::exchange(pending_, std::nullopt);
    }
    if (decoding_) decoding_->result.respond(canceledAnswer());
    if (pending) pending->result.respond(canceledAnswer());
    decoding_.reset();
}

}  // namespace host
