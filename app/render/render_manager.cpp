/*
 * Moves thread handles between a held slot and a stopping slot, so that a thread being stopped is
 * kept until its end while a new one can already take its place. The coroutines take a lifetime
 * token before they wait and test it before touching a member again, since the manager may be gone
 * by then. The stops also check what the slot holds now, because a start or a shutdown can change
 * it during the wait.
 */
#include "render/render_manager.h"

#include <utility>

#include "render/export_thread.h"
#include "render/preview_thread.h"

namespace cutloom {
namespace {

thread_local std::unique_ptr<RenderManager> t_instance;

}  // namespace

RenderManager& RenderManager::instance() {
    if (!t_instance) t_instance.reset(new RenderManager());
    return *t_instance;
}

RenderManager::~RenderManager() = default;

embedder::Task<bool> RenderManager::startOutput(ExportParam param) {
    const embedder::LifetimeToken alive = lifetime_.token();
    // Reads param.fps before param is moved into start() below; the total of the earlier progress
    // is carried over.
    outputProgress_ = OutputProgress{0, outputProgress_.total, param.fps, false};
    lastOutputFailure_.reset();
    lastOutputCancelled_ = false;
    // Export thread -> GUI thread: each record arrives on the GUI loop and becomes the newest progress.
    output_ = std::make_unique<OutputThread>([this, alive](const OutputProgress& progress) {
        if (alive) outputProgress_ = progress;
    });
    // A stopOutput() during the wait moves the handle to stoppingOutput_, but the thread object
    // keeps its address.
    OutputThread* const started = output_.get();
    const bool ready = co_await started->start(std::move(param));
    co_return alive&& ready;
}

embedder::Task<void> RenderManager::stopOutput() {
    if (!output_) co_return;
    const embedder::LifetimeToken alive = lifetime_.token();
    stoppingOutput_ = std::move(output_);
    OutputThread* const stopping = stoppingOutput_.get();
    co_await stopping->stop();
    if (!alive) co_return;
    // False when shutdownOutput() or a later stop has changed the slot meanwhile. The results are
    // copied before the reset because outputFailure() and outputCancelled() fall back on them once
    // no handle is left.
    if (stoppingOutput_.get() == stopping) {
        lastOutputFailure_ = stoppingOutput_->failure();
        lastOutputCancelled_ = stoppingOutput_->cancelled();
        stoppingOutput_.reset();
    }
}

bool RenderManager::isOutputRunning() const {
    return output_ && output_->isRunning();
}

std::optional<std::string> RenderManager::outputFailure() const {
    if (output_) return output_->failure();
    if (stoppingOutput_) return stoppingOutput_->failure();
    return lastOutputFailure_;
}

bool RenderManager::outputCancelled() const {
    if (output_) return output_->cancelled();
    if (stoppingOutput_) return stoppingOutput_->cancelled();
    return lastOutputCancelled_;
}

void RenderManager::shutdownOutput() {
    output_.reset();
    stoppingOutput_.reset();
}

void RenderManager::startPreview(PreviewThread::Options options) {
    // The old handle is filed under its own number before the count goes up: the first start is 1,
    // and a second one files 1 and becomes 2.
    if (preview_) stopInBackground(previewNumber_, std::exchange(preview_, nullptr));
    preview_ = std::make_unique<PreviewThread>(std::move(options));
    ++previewNumber_;
    preview_->start();
}

embedder::Task<void> RenderManager::stopPreview() {
    if (!preview_) co_return;
    const embedder::LifetimeToken alive = lifetime_.token();
    const std::uint64_t stopped = previewNumber_;
    // The handle stays the manager's: PreviewThread::stop() touches no handle after its wait, so the handle
    // may be dropped meanwhile (shutdownPreview, the manager's end).
    co_await preview_->stop();
    if (!alive) co_return;
    // A start during the wait has raised the number, say from 1 to 2; preview_ then holds the
    // newer thread, which must stay.
    if (previewNumber_ == stopped) preview_.reset();
}

void RenderManager::notifyRealTimePreview() const {
    if (preview_) preview_->notifyRealTimePreview();
}

void RenderManager::notifyFramesShown() const {
    if (preview_) preview_->notifyFramesShown();
}

void RenderManager::shutdownPreview() {
    preview_.reset();
    stopping_.clear();
}

// A replaced handle is kept until its thread has ended, so that its end is never awaited by a join.
void RenderManager::stopInBackground(std::uint64_t number, std::unique_ptr<PreviewThread> preview) {
    // Moving the pointer into stopping_ leaves the thread object where it is, so the task made
    // from it here stays valid.
    embedder::Task<void> stop = preview->stop();
    stopping_.emplace_back(number, std::move(preview));
    awaitBackgroundStop(number, std::move(stop)).detach();
}

embedder::Task<void> RenderManager::awaitBackgroundStop(std::uint64_t number, embedder::Task<void> stop) {
    const embedder::LifetimeToken alive = lifetime_.token();
    co_await std::move(stop);
    if (!alive) co_return;
    // Gone already when shutdownPreview() dropped it meanwhile.
    std::erase_if(stopping_, [number](const auto& stopped) { return stopped.first == number; });
}

}  // namespace cutloom
