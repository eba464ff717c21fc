#include "render/export_thread.h"

#include <chrono>
#include <utility>

#include "embedder/value.h"
#include "embedder/worker_thread.h"
#include "embeded_plugin/qt/ui_proxy.h"
#include "render/console_line.h"

namespace cutloom {

// GUI thread only: written by the worker's callbacks on the GUI loop and read by the handle.
struct OutputThread::State {
    ProgressCallback onProgress;
    bool started = false;
    bool ready = false;
    bool ended = false;
    std::optional<std::string> failure;
    bool cancelled = false;
    std::optional<OutputProgress> last;

    void announceExit() {
        if (!started || ended) return;
        ended = true;
        consoleLine("OutputThread onExit");
    }
};

OutputThread::OutputThread(ProgressCallback onProgress)
    : state_(std::make_shared<State>()), proxy_(std::make_unique<UiProxy>()) {
    state_->onProgress = std::move(onProgress);
    embedder::WorkerThread::Options worker;
    worker.name = "export";
    // Export thread -> GUI loop: "ready", then progress records, then a final record, a cancel or a failure.
    worker.onMessage = [state = state_](embedder::Value message, embedder::MessageReply) {
        if (message.isString() && message.asString() == ExportLoop::kReadyMessage) {
            state->ready = true;
            return;
        }
        if (const std::optional<OutputProgress> progress = OutputProgress::fromValue(message)) {
            state->last = progress;
            if (state->onProgress) state->onProgress(*progress);
            return;
        }
        if (message.isMap()) {
            const embedder::Value* kind = message.find("kind");
            const embedder::Value* reason = message.find("reason");
            if (kind && kind->isString() && kind->asString() == ExportLoop::kFailedKind && reason &&
                reason->isString())
                state->failure = reason->asString();
            if (kind && kind->isString() && kind->asString() == ExportLoop::kCancelledKind)
                state->cancelled = true;
        }
    };
    worker.onExit = [state = state_] { state->announceExit(); };
    worker_ = std::make_unique<embedder::WorkerThread>(std::move(worker));
}

OutputThread::~OutputThread() {
    // The raster service goes first: a subtitle picture the thread awaits from this (then blocked) thread
    // answers none at once, so the thread reaches its next frame's top and reads "exit".
    proxy_.reset();
    // Dropping the worker joins the thread, whose end notice then never comes: a start() still waiting for
    // the thread's report must see the end here, or it would poll for ever.
    worker_.reset();
    state_->announceExit();
}

embedder::Task<bool> OutputThread::start(ExportParam param) {
    if (state_->started) co_return false;
    param.width = param.width / 4 * 4;
    param.height = param.height / 2 * 2;
    param.rasterPort = proxy_->sendPort();
    // GUI thread -> export thread: the parameters are copied into the body, which shares nothing else.
    const bool started = worker_->start([param = std::move(param)](embedder::WorkerContext& context) {
        return ExportLoop::run(context, param);
    });
    state_->started = started;
    if (!started) co_return false;
    // Only the shared state is touched after a wait: the handle may be gone when it resumes.
    const std::shared_ptr<State> state = state_;
    while (!state->ready && !state->ended) {
        const bool slept = co_await embedder::sleepFor(std::chrono::milliseconds(1));
        static_cast<void>(slept);
    }
    co_return state->ready && !state->ended;
}

embedder::Task<void> OutputThread::stop() {
    const std::shared_ptr<State> state = state_;
    co_await worker_->stop();
    state->announceExit();
}

bool OutputThread::isRunning() const {
    return state_->started && !state_->ended && worker_->isRunning();
}

std::optional<std::string> OutputThread::failure() const {
    return state_->failure;
}

bool OutputThread::cancelled() const {
    return state_->cancelled;
}

std::optional<OutputProgress> OutputThread::lastProgress() const {
    return state_->last;
}

}  // namespace cutloom
