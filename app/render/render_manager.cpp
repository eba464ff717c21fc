#include "render/render_manager.h"

#include <utility>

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

void RenderManager::startPreview() {
    if (preview_) stopInBackground(previewNumber_, std::exchange(preview_, nullptr));
    preview_ = std::make_unique<PreviewThread>();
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
    if (previewNumber_ == stopped) preview_.reset();
}

void RenderManager::notifyRealTimePreview() const {
    if (preview_) preview_->notifyRealTimePreview();
}

void RenderManager::shutdownPreview() {
    preview_.reset();
    stopping_.clear();
}

// A replaced handle is kept until its thread has ended, so that its end is never awaited by a join.
void RenderManager::stopInBackground(std::uint64_t number, std::unique_ptr<PreviewThread> preview) {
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
