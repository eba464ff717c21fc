#include "render/preview_thread.h"

#include <QtGlobal>
#include <utility>

#include "asset_bundle.h"
#include "embedder/worker_thread.h"
#include "render/console_line.h"

namespace cutloom {

// GUI thread only: written by the worker's callbacks on the GUI loop and read by the handle.
struct PreviewThread::State {
    bool started = false;
    bool ready = false;
    bool ended = false;

    // Once per thread, when its end is first seen (by a resumed stop() or by the end notice).
    void announceExit() {
        if (!started || ended) return;
        ended = true;
        ready = false;
        consoleLine("PreviewThread onExit");
    }
};

namespace {

constexpr const char* kRotateIconPath = "assets/images/preview/rotate.png";

std::vector<std::uint8_t> bytesOf(const QByteArray& bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

PreviewThread::PreviewThread(Options options)
    : options_(std::move(options)), state_(std::make_shared<State>()) {
    embedder::WorkerThread::Options worker;
    worker.name = "preview";
    // Preview thread -> GUI loop: the thread's first message says it takes commands.
    worker.onMessage = [state = state_](embedder::Value message, embedder::MessageReply) {
        if (message.isString() && message.asString() == PreviewLoop::kReadyMessage && !state->ended)
            state->ready = true;
    };
    worker.onExit = [state = state_] { state->announceExit(); };
    worker_ = std::make_unique<embedder::WorkerThread>(std::move(worker));
}

PreviewThread::~PreviewThread() = default;

bool PreviewThread::start() {
    if (state_->started) return false;
    QByteArray icon;
    if (options_.rotateIcon) {
        icon = *options_.rotateIcon;
    } else {
        try {
            icon = AssetBundle::read(QString::fromLatin1(kRotateIconPath));
        } catch (const AssetMissingError& error) {
            qWarning("preview: %s", error.what());  // the thread then draws the handle without its icon
        }
    }
    PreviewLoop::Setup setup{options_.wait, options_.bindMediaCore, bytesOf(icon)};
    // GUI thread -> preview thread: the setup is copied into the body, which shares nothing else.
    const bool started = worker_->start([setup = std::move(setup)](embedder::WorkerContext& context) {
        return PreviewLoop::run(context, setup);
    });
    state_->started = started;
    return started;
}

embedder::Task<void> PreviewThread::stop() {
    // Only the shared state is touched after the wait: the handle may be gone when it resumes.
    const std::shared_ptr<State> state = state_;
    co_await worker_->stop();
    state->announceExit();
}

void PreviewThread::notifyRealTimePreview() const {
    sendCommand(embedder::Value(PreviewLoop::kRealtimeCommand));
}

void PreviewThread::notifyFramesShown() const {
    sendCommand(embedder::Value(PreviewLoop::kFramesShownCommand));
}

bool PreviewThread::sendCommand(const embedder::Value& command) const {
    if (!state_->ready) return false;
    return worker_->post(command);
}

bool PreviewThread::isReady() const {
    return state_->ready;
}

bool PreviewThread::isRunning() const {
    return worker_->isRunning();
}

}  // namespace cutloom
