#include "render/preview_loop.h"

#include <QImage>
#include <QtGlobal>
#include <algorithm>
#include <memory>
#include <span>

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
    // the rounding never adds up.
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

    // The handler runs on this thread while the loop waits; the counter is shared with it, not borrowed.
    const auto counter = std::make_shared<std::int64_t>(0);
    context.setCommandHandler([counter](const Value& command) {
        if (command.isString() && command.asString() == kRealtimeCommand) *counter = 1;
    });
    RenderContext::instance().setRotateIcon(rotateIconTexture(setup.rotateIcon));

    const Wait wait = setup.wait ? setup.wait : Wait(&PreviewLoop::sleep);
    bool failureLogged = false;
    Clock::time_point deadline = Clock::now();
    while (!context.exitRequested()) {
        if (drawsAt(*counter)) {
            const std::optional<std::string> failure = drawFrame();
            if (failure && !failureLogged) {
                qWarning("preview: a frame step failed (swallowed, later failures unlogged): %s",
                         failure->c_str());
                failureLogged = true;
            }
        }
        // The tick ends a period after it began, its draw included. A draw that overran the period lets the
        // next tick begin at once, and the ticks count their periods from there.
        deadline = std::max(deadline + kTickPeriod, Clock::now());
        const bool fullPeriod = co_await wait(context, deadline);
        static_cast<void>(fullPeriod);  // an early end means "exit", which the loop test sees
        ++*counter;
    }
    context.setCommandHandler(nullptr);
}

}  // namespace cutloom
