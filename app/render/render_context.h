#pragma once

#include <optional>

#include "nimbic/geometry.h"
#include "nimbic/gs_texture.h"

namespace nimbic {
class GsItem;
class GsView;
}  // namespace nimbic

namespace cutloom {

struct OverlayRect;

// Paints one preview view on the preview render thread, from its draw hook inside the media core's display
// step (device lock held): the project scene at the view's preview scale, then the editing overlays: a red
// frame with eight square handles and the rotate handle around every selected item, and the green snap
// guides the preview canvas keeps in the view. One per preview thread (thread_local), made on first use
// after the thread's graphics context; it owns textures of that context.
class RenderContext {
  public:
    // The calling thread's context. Its first use makes the three colour textures, so it needs the thread's
    // media core binding and graphics context.
    static RenderContext& instance();
    // Destroys the calling thread's context, if any, with its textures: the preview thread's step before it
    // releases its graphics context. A later instance() makes a new one.
    static void releaseInstance();

    ~RenderContext();
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    // Paints the view (the wrapper stays the caller's). Every scene and item reference it takes is released
    // before it returns, also when a media core call throws. Without a scene it draws nothing; without the
    // "rgba" program it draws the scene alone.
    void drawView(nimbic::GsView& view);

    // The picture on the rotate handle; none draws the handle square without a texture.
    void setRotateIcon(std::optional<nimbic::GsTexture> icon);
    bool hasRotateIcon() const { return rotateIcon_.has_value(); }

  private:
    RenderContext();

    void drawEditingItem(const nimbic::GsItem& item, nimbic::Size viewSize, double scale) const;
    void drawClampLine(nimbic::Size viewSize, double clampX, double clampY) const;
    static void drawRect(const OverlayRect& rect, nimbic::Size viewSize);

    std::optional<nimbic::GsTexture> red_;
    std::optional<nimbic::GsTexture> green_;
    std::optional<nimbic::GsTexture> blue_;
    std::optional<nimbic::GsTexture> rotateIcon_;
};

}  // namespace cutloom
