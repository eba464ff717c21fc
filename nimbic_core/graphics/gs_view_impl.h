#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "graphics/gs_types.h"
#include "graphics/gs_view.h"

class GraphicsTexture;
class GsItem;

// A view with the preview fit of its scene (scale and offset with a padding), two optional guide lines
// (clamp x and y, view pixels from the view centre, NaN for none) and a default drawing of the scene with
// an editing overlay of hovered and selected items.
//
// Threads: the fit and guide fields are single values written and read without locks (atomics); drawing
// runs in the display step under the engine lock and holds the scene lock. SetScene and Resize change the
// scene or size, the render texture and the preview fit together under the engine lock, so a display step
// never sees one without the others.
class GsViewImpl : public GsView {
  public:
    GsViewImpl(const GsWindowInfo& info, uint32_t width, uint32_t height, GsDevice* device = nullptr);
    ~GsViewImpl() override;

    void SetScene(GsScene* scene) override;
    void Resize(uint32_t width, uint32_t height) override;
    // Takes effect at the next SetScene or Resize.
    void SetPreviewPadding(float padding) { padding_.store(padding); }
    float preview_scale() const { return preview_scale_.load(); }
    gs_vec2 preview_offset() const { return preview_offset_.load(); }
    void SetClampX(float x) { clamp_x_.store(x); }
    void SetClampY(float y) { clamp_y_.store(y); }
    float clamp_x() const { return clamp_x_.load(); }
    float clamp_y() const { return clamp_y_.load(); }

    void ResizePreview();
    // The scene's texture as a width x height quad centred in the view's render target (inside the display
    // step).
    void DrawSceneTexture(uint32_t width, uint32_t height);
    // Outline of one item, with handles when it is selected.
    void DrawEditingItem(GsItem* item);
    void DefaultDraw();
    void Draw() override;

  private:
    std::unique_ptr<GraphicsTexture> hover_texture_;
    std::unique_ptr<GraphicsTexture> select_texture_;
    std::unique_ptr<GraphicsTexture> guide_texture_;
    std::atomic<float> padding_{10.0f};
    std::atomic<float> preview_scale_{0.0f};
    std::atomic<gs_vec2> preview_offset_{gs_vec2{}};
    std::atomic<float> clamp_x_;
    std::atomic<float> clamp_y_;
};
