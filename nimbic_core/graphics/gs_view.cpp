/*
 * Connects an engine view to a scene and to a virtual Draw. Once attached, the engine calls the
 * adapter, which calls Draw on the view; detaching ends that path and has to come before the
 * engine view is destroyed. The scene pointer is shared between drawing and other threads, so it
 * is read and swapped under the scene lock. Without an engine device there is no engine view:
 * sizes read 0 and the calls that need one do nothing.
 */
#include "graphics/gs_view.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_texture.h"
#include "graphics/graphics_view.h"
#include "graphics/gs_device.h"
#include "graphics/gs_scene.h"

// Forwards the engine's draw to the view's virtual Draw.
class GsViewOnDraw : public GraphicsView::DrawCallback {
  public:
    explicit GsViewOnDraw(GsView* view) : view_(view) {}
    void Draw() override { view_->Draw(); }

  private:
    GsView* const view_;
};

InternalWindowInfo GsWindowInfoToInternalWindowInfo(const GsWindowInfo& info) {
    InternalWindowInfo internal;
    internal.native_view = info.native_view;
    // A view's picture is drawn into its presentation, which is what gets read back.
    internal.sampled_only = true;
    return internal;
}

GsView::GsView(const GsWindowInfo& info, uint32_t width, uint32_t height, GsDevice* device)
    : engine_device_(GsDevice::EngineDevice(device)), on_draw_(std::make_unique<GsViewOnDraw>(this)) {
    if (engine_device_)
        engine_view_.reset(engine_device_->CreateView(GsWindowInfoToInternalWindowInfo(info), width, height));
}

GsView::~GsView() {
    // A frame step must never reach a view being deleted: unregister (waiting for a running draw) first.
    Detach();
    engine_view_.reset();
    // Not virtual here: a subclass is already gone.
    GsView::SetScene(nullptr);
}

void GsView::Attch() {
    {
        // Only the flag is changed under the scene lock. The engine is called after the block
        // ends, because the engine lock has to be taken before the scene lock, not inside it.
        NBMutexLocker lock(scene_mutex_);
        if (attached_) return;
        attached_ = true;
    }
    if (engine_view_) engine_view_->Attach(on_draw_.get());
}

void GsView::Detach() {
    // Called before the scene lock is taken: this waits for a running draw, which may itself need
    // the scene lock to finish.
    if (engine_view_) engine_view_->Detach();
    NBMutexLocker lock(scene_mutex_);
    attached_ = false;
}

void GsView::SetScene(GsScene* scene) {
    // The new scene is held before the old one is dropped, so setting the scene already shown
    // never lets its count reach zero in between.
    HoldScene(scene);
    GsScene* old = scene;
    {
        NBMutexLocker lock(scene_mutex_);
        std::swap(old, scene_);
    }
    DropScene(old);
}

GsScene* GsView::scene() {
    NBMutexLocker lock(scene_mutex_);
    return scene_;
}

scoped_refptr<GsScene> GsView::scene_ptr() {
    NBMutexLocker lock(scene_mutex_);
    // The reference is counted while the lock is held, so a SetScene on another thread cannot drop
    // the scene between the read and the count.
    return scoped_refptr<GsScene>(scene_);
}

uint32_t GsView::width() const {
    return engine_view_ ? engine_view_->width() : 0;
}

uint32_t GsView::height() const {
    return engine_view_ ? engine_view_->height() : 0;
}

void GsView::target_size(uint32_t* width, uint32_t* height) const {
    GraphicsTexture* target = engine_view_ ? engine_view_->frame_buffer_texture() : nullptr;
    *width = target ? target->width() : this->width();
    *height = target ? target->height() : this->height();
}

void GsView::Resize(uint32_t width, uint32_t height) {
    if (engine_view_) engine_view_->Resize(width, height);
}

void GsView::SetBackgroundColor(float r, float g, float b, float a) {
    if (engine_view_) engine_view_->SetBackgroundColor(r, g, b, a);
}
