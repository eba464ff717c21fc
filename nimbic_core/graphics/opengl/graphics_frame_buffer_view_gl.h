#pragma once

#include <memory>

#include "graphics/graphics_view_impl.h"
#include "graphics/opengl/gl_object.h"
#include "graphics/opengl/graphics_texture_gl.h"

// The off-screen view: an RGBA render texture of the view's size, cleared to the background colour and
// drawn by the attached callback in the display step. A view whose picture is only drawn from keeps it
// in B, G, R, A memory (see GraphicsTextureGL::TargetLayout); one that is read back, in R, G, B, A.
//
// BindRenderTarget / UnbindRenderTarget let a caller render into this view outside its own Draw (the BGRA
// presentation of a toolkit view does, from inside another view's draw where blending is on): the pair
// sets the viewport to the texture's size and draws without blending, restoring both afterwards, so the
// presented picture replaces the previous one instead of blending over it.
class GraphicsFrameBufferViewGL : public GraphicsViewImpl, public GLObject {
  public:
    GraphicsFrameBufferViewGL(
        GraphicsContextGL* context, unsigned width, unsigned height,
        GraphicsTextureGL::TargetLayout layout = GraphicsTextureGL::TargetLayout::kRgba);
    ~GraphicsFrameBufferViewGL() override;

    bool Init();
    void Attach(DrawCallback* callback) override;
    void Detach() override;
    // Inside a frame step only (context current, engine lock held).
    bool BindRenderTarget() override;
    void UnbindRenderTarget() override;
    // Under the engine lock, so no frame step sees one without the other: records the requested size and
    // replaces the render texture. During this view's own draw (its hook resizing it) the texture being
    // drawn is replaced once the draw has ended. A side above the GL limit is refused (logged).
    void Resize(unsigned width, unsigned height) override;
    void Draw() override;
    GraphicsTexture* frame_buffer_texture() override;

  private:
    void ReplaceTexture(unsigned width, unsigned height);

    const GraphicsTextureGL::TargetLayout layout_;
    std::unique_ptr<GraphicsTextureGL> texture_;  // replaced under the engine lock
    // Frame-step thread, under the engine lock: inside Draw, and a resize waiting for its end.
    bool drawing_ = false;
    bool resize_pending_ = false;
    // State saved by BindRenderTarget for UnbindRenderTarget (frame-step thread only).
    bool saved_blend_ = false;
    int saved_viewport_[4] = {};
};
