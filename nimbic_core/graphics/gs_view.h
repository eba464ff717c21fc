#pragma once

#include <cstdint>
#include <memory>

#include "graphics/graphics_types.h"
#include "graphics/nb_mutex.h"
#include "graphics/scoped_refptr.h"

class GraphicsDevice;
class GraphicsView;
class GsDevice;
class GsScene;
class GsViewOnDraw;

// The surface a view draws to: a native view handle, or null for an off-screen frame-buffer view.
struct GsWindowInfo {
    void* native_view = nullptr;
};

InternalWindowInfo GsWindowInfoToInternalWindowInfo(const GsWindowInfo& info);

// A drawing surface wrapping one engine view, and the scene it shows. A scene shown by a view is attached
// and marked used (drawn by the output step) while at least one view or output uses it.
//
// Lock order: the engine lock, then the scene lock (recursive; guards the scene pointer and is held while
// the view draws). Scenes are attached and detached outside the scene lock.
class GsView {
  public:
    GsView(const GsWindowInfo& info, uint32_t width, uint32_t height, GsDevice* device = nullptr);
    // Detaches the engine view before deleting it, then lets go of the scene.
    virtual ~GsView();

    GsView(const GsView&) = delete;
    GsView& operator=(const GsView&) = delete;

    // Makes the engine draw this view in every display step; a second call does nothing.
    void Attch();
    void Detach();
    virtual void SetScene(GsScene* scene);
    // Without a new reference (offered).
    GsScene* scene();
    scoped_refptr<GsScene> scene_ptr();
    uint32_t width() const;
    uint32_t height() const;
    // The size of the render target a draw of this view fills (the requested size without one).
    void target_size(uint32_t* width, uint32_t* height) const;
    virtual void Resize(uint32_t width, uint32_t height);
    void SetBackgroundColor(float r, float g, float b, float a);
    // Called by the engine in the display step (context current, frame buffer bound).
    virtual void Draw() {}
    GraphicsView* impl() const { return engine_view_.get(); }

  protected:
    NBMutex& scene_mutex() { return scene_mutex_; }
    GraphicsDevice* engine_device() const { return engine_device_; }

  private:
    GraphicsDevice* engine_device_ = nullptr;  // borrowed
    std::unique_ptr<GraphicsView> engine_view_;
    GsScene* scene_ = nullptr;  // one counted reference; guarded by scene_mutex_
    NBMutex scene_mutex_;
    // The draw adapter lives as long as the view; attached_ says whether the engine view carries it.
    std::unique_ptr<GsViewOnDraw> on_draw_;
    bool attached_ = false;  // guarded by scene_mutex_
};
