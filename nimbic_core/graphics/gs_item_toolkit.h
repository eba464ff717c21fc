#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "graphics/graphics_context.h"
#include "graphics/gs_constant_buffer_wrapper.h"
#include "graphics/gs_item.h"
#include "graphics/gs_texture_wrapper.h"
#include "graphics/mutex.h"
#include "graphics/scoped_refptr.h"

// The item handed out by the C interface (the object created is RefCountedObject<GsItemToolkit>): draws
// itself with a named program, up to four textures on units 0 to 3 and an optional constant buffer at
// block u_buf0, optionally fitted inside its box with the aspect of its crop size or first texture.
//
// Lock order: the item lock is a leaf under the engine lock and the scene's list lock; it guards only
// the copies and replacements of the program name, the references and the crop size. References are
// released after it is left, and nothing is drawn or called while it is held.
class GsItemToolkit : public GsItem {
  public:
    GsItemToolkit(float width, float height);
    ~GsItemToolkit() override;

    void SetShader(const char* name);
    // Replaces all four slots at once (null entries allowed); each new texture gains a reference.
    void SetTexture(GsTextureWrapper* const textures[4]);
    void SetConstantBuffer(GsConstantBufferWrapper* buffer);
    void SetCropSize(const gs_vec2& size);
    void SetKeepAspect(bool keep) { keep_aspect_.store(keep); }
    bool is_keep_aspect() const { return keep_aspect_.load(); }
    void EnableDraw() { draw_enabled_.store(true); }
    void DisableDraw() { draw_enabled_.store(false); }
    bool draw_enabled() const { return draw_enabled_.load(); }

    void TickSource() override {}
    // Draws into the target of the scene that last listed the item, when drawing is enabled and there is
    // one.
    void Draw() override;
    // From a scene's draw: into that scene's target, placed in scene pixels, when drawing is enabled.
    void DrawInScene(const GsScene& scene) override;
    // Draws when the item is an opaque picture (as DrawInto draws opaque) whose unturned quad reaches every
    // edge of the scene and whose program binds.
    bool DrawInSceneIfCovering(const GsScene& scene) override;
    // Draws into the currently bound target of that size (filters call it directly).
    void Draw(int32_t width, int32_t height);

    // The size the item is drawn at: its own, or fitted inside it with the crop (or texture 0) aspect.
    gs_vec2 DrawSize(const gs_vec2& crop, GsTextureWrapper* texture0) const;

  private:
    // kCovering draws only an item that paints every pixel of the space opaquely.
    enum class DrawWhen { kAlways, kCovering };
    // Places the item in a space of `space` pixels and draws it into the bound target of `viewport`
    // pixels (smaller than the space when a scene is drawn for a preview); answers whether it drew.
    bool DrawInto(const gs_vec2& space, uint32_t viewport_width, uint32_t viewport_height,
                  DrawWhen when = DrawWhen::kAlways);

    std::string shader_;                             // guarded by mutex_
    scoped_refptr<GsTextureWrapper> textures_[4];    // guarded by mutex_
    scoped_refptr<GsConstantBufferWrapper> buffer_;  // guarded by mutex_
    gs_vec2 crop_size_;                              // guarded by mutex_
    GraphicsPlanePair pair_;  // the paired U and V planes; only drawing touches it (under the engine lock)
    mutable Mutex mutex_;
    std::atomic<bool> keep_aspect_{false};
    std::atomic<bool> draw_enabled_{true};
};
