#include "render/render_manager.h"

#include <utility>

#include "render/preview_thread.h"

namespace cutloom {
namespace {

// Holds a replaced handle until its thread has ended, so that its end is never awaited by a join.
embedder::Task<void> stopInBackground(std::shared_ptr<PreviewThread> preview) {
    co_await preview->stop();
}

thread_local std::unique_ptr<RenderManager> t_instance;

}  // namespace

RenderManager& RenderManager::instance() {
    if (!t_instance) t_instance.reset(new RenderManager());
    return *t_instance;
}

RenderManager::~RenderManager() = default;

void RenderManager::startPreview() {
    if (preview_) stopInBackground(std::exchange(preview_, nullptr)).detach();
    preview_ = std::make_shared<PreviewThread>();
    preview_->start();
}

embedder::Task<void> RenderManager::stopPreview() {
    const std::shared_ptr<PreviewThread> held = preview_;
    if (!held) co_return;
    const embedder::LifetimeToken alive = lifetime_.token();
    co_await held->stop();
    if (!alive) co_return;
    if (preview_ == held) preview_.reset();
}

void RenderManager::notifyRealTimePreview() const {
    if (preview_) preview_->notifyRealTimePreview();
}

}  // namespace cutloom
