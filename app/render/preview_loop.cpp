#include "render/preview_loop.h"

#include <QImage>
#include <QtGlobal>
#include <algorithm>
#include <memory>
#include <span>
#include <utility>

#include "drawable/device_context_lock.h"
#include "embedder/value.h"
#include "nimbic/gs_device.h"
#include "nimbic/gs_device_ffi.h"
#include "nimbic/gs_texture.h"
#include "nimbic/gs_view.h"
#include "nimbic/nimbic.h"
#include "render/render_context.h"

namespace cutloom {
namespace {

using embedder::Task;
using embedder::Value;
using embedder::WorkerContext;

// The rotate icon as a texture of this thread. An icon that does not decode costs one log line and leaves
// the handle untextured; it never stops the preview.
std::optional<nimbic::GsTexture> rotateIconTexture(const std::vector<std::uint8_t>& encoded) {
    QImage image;
    if (encoded.empty() || !image.loadFromData(encoded.data(), static_cast<int>(encoded.size()))) {
        qWarning("preview: the rotate icon (%zu bytes) does not decode; its handle is drawn without it",
                 encoded.size());
        return std::nullopt;
    }
    image = image.convertToFormat(QImage::Format_RGBA8888);
    std::optional<nimbic::GsTexture> texture = nimbic::GsTexture::create(
        std::span<const std::uint8_t>(image.constBits(), static_cast<std::size_t>(image.sizeInBytes())),
        static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height()),
        static_cast<std::uint32_t>(image.bytesPerLine()));
    if (!texture)
        qWarning(
            "preview: the media core made no texture of the rotate icon; its handle is drawn without it");
    return texture;
}

// What the thread holds of the media core from its thread context on: released in reverse, on every way
// out of the body, before the thread ends (so a stop() that returns finds it all gone).
class ThreadGraphics {
  public:
    ThreadGraphics() {
        nimbic::GsDevice::initThreadContext();
        nimbic::GsView::setDrawFunction(
            [](nimbic::GsView& view) { RenderContext::instance().drawView(view); });
    }
    ~ThreadGraphics() {
        release("removing the draw hook", [] { nimbic::GsView::setDrawFunction(nullptr); });
        release("releasing the render context", [] { RenderContext::releaseInstance(); });
        release("releasing the thread context", [] { nimbic::GsDevice::uninitThreadContext(); });
    }
    ThreadGraphics(const ThreadGraphics&) = delete;
    ThreadGraphics& operator=(const ThreadGraphics&) = delete;

  private:
    template <typename F>
    static void release(const char* step, F&& call) noexcept {
        try {
            call();
        } catch (const std::exception& error) {
            qWarning("preview: %s failed: %s", step, error.what());
        } catch (...) {
            qWarning("preview: %s failed", step);
        }
    }
};

}  // namespace

Task<bool> PreviewLoop::sleep(WorkerContext& context, Clock::time_point deadline) {
    // Whole milliseconds, rounded up: never before the deadline; the next deadline counts from this one, so
    // the rounding never adds up. A wake() of the context ends it early (false).
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return context.sleep(std::max(left, std::chrono::milliseconds(0)));
}

std::optional<std::string> PreviewLoop::drawFrame() noexcept {
    try {
        const DeviceContextLock lock;
        nimbic::GsDevice::handleFiler();
        nimbic::GsDevice::outputFrame(0);
        nimbic::GsDeviceFFI::gsDeviceDrawDisplay();
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    } catch (...) {
        return std::string("unknown failure");
    }
}

Task<void> PreviewLoop::run(WorkerContext& context, Setup setup) {
    // Preview thread -> GUI thread: the handle pokes only from here on.
    context.owner().post(Value(kReadyMessage));
    if (setup.bindMediaCore) {
        setup.bindMediaCore();
    } else {
        nimbic::NimbicCore::ensureInitialized();
    }
    const ThreadGraphics graphics;

    // The handler runs on this thread while the loop waits; the state is shared with it, not borrowed.
    struct Commands {
        std::int64_t counter = 0;
        bool framePending = false;  // new pictures were shown since the last draw for them
    };
    const auto commands = std::make_shared<Commands>();
    context.setCommandHandler([commands, &context](const Value& command) {
        if (!command.isString()) return;
        if (command.asString() == kRealtimeCommand) {
            commands->counter = 1;
        } else if (command.asString() == kFramesShownCommand) {
            commands->framePending = true;
            context.wake();  // drawn now, not at the next tick
        }
    });
    RenderContext::instance().setRotateIcon(rotateIconTexture(setup.rotateIcon));

    const Wait wait = setup.wait ? setup.wait : Wait(&PreviewLoop::sleep);
    bool failureLogged = false;
    const auto draw = [&failureLogged] {
        const std::optional<std::string> failure = drawFrame();
        if (failure && !failureLogged) {
            qWarning("preview: a frame step failed (swallowed, later failures unlogged): %s",
                     failure->c_str());
            failureLogged = true;
        }
    };
    Clock::time_point tickStart = Clock::now();
    bool tickBegins = true;
    // Ticks since one drew new pictures (0: this one did); many at the start.
    std::int64_t sinceFrames = kFramesCover;
    while (!context.exitRequested()) {
        if (commands->framePending) {
            commands->framePending = false;
            draw();
            sinceFrames = 0;
        }
        // A tick's own draw is left out while new pictures were drawn in it or in the ticks just before:
        // during playback each picture is drawn once, as it comes, and a clock tick that found no new frame
        // costs no draw.
        if (tickBegins && drawsAt(commands->counter) && sinceFrames >= kFramesCover) draw();
        tickBegins = false;
        // The tick ends a period after it began, its draws included; a "frames shown" ends the wait early
        // and the tick goes on after that draw. A tick that overran its period lets the next one begin at
        // once; one that ended a whole period late (a long draw) has the ticks count their periods from now.
        const bool tickEnded = co_await wait(context, tickStart + kTickPeriod);
        if (!tickEnded) continue;  // "exit", or new pictures to draw now
        tickStart += kTickPeriod;
        if (const Clock::time_point now = Clock::now(); now - tickStart >= kTickPeriod) tickStart = now;
        tickBegins = true;
        if (sinceFrames < kFramesCover) ++sinceFrames;
        ++commands->counter;
    }
    context.setCommandHandler(nullptr);
}

}  // namespace cutloom
