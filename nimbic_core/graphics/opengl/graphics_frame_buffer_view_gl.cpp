/*
 * Renders a view into a texture that can be replaced while the view is in use. Draw clears the
 * texture and runs the base class's drawing into it, while BindRenderTarget and UnbindRenderTarget
 * open the same texture to an outside caller. Resize and Draw share two flags: a resize arriving
 * in the middle of a draw only records the new size, and Draw swaps the texture once its pass has
 * ended.
 */
#include "graphics/opengl/graphics_frame_buffer_view_gl.h"

#include "graphics/logger.h"
#include "graphics/mutex_locker.h"
#include "graphics/opengl/check_gl_error.h"
#include "graphics/opengl/gl_api.h"
#include "graphics/opengl/gl_blended_pass.h"
#include "graphics/opengl/graphics_context_gl.h"
#include "graphics/opengl/graphics_texture_gl.h"

GraphicsFrameBufferViewGL::GraphicsFrameBufferViewGL(GraphicsContextGL* context, unsigned width,
                                                     unsigned height, GraphicsTextureGL::TargetLayout layout)
    : GraphicsViewImpl(width, height), GLObject(context), layout_(layout) {}

// Never left registered: a frame step must not reach a deleted object.
GraphicsFrameBufferViewGL::~GraphicsFrameBufferViewGL() {
    if (context()) context()->RemoveView(this);
}

bool GraphicsFrameBufferViewGL::Init() {
    if (!context()) return false;
    texture_ = std::make_unique<GraphicsTextureGL>(context(), GRAPHICS_FORMAT_RGBA, width(), height());
    texture_->set_target_layout(layout_);
    return texture_->Init(true);
}

void GraphicsFrameBufferViewGL::Attach(DrawCallback* callback) {
    if (context()) context()->AddView(this);
    GraphicsViewImpl::Attach(callback);
}

void GraphicsFrameBufferViewGL::Detach() {
    if (context()) context()->RemoveView(this);
    GraphicsViewImpl::Detach();
}

// A false return has saved and changed no blend or viewport state, so UnbindRenderTarget belongs
// only after a true one. There is one set of saved values, so pairs on the same view must not
// nest.
bool GraphicsFrameBufferViewGL::BindRenderTarget() {
    if (!context() || !texture_ || !texture_->BindRenderTarget()) return false;
    saved_blend_ = glIsEnabled(GL_BLEND) == GL_TRUE;
    glGetIntegerv(GL_VIEWPORT, saved_viewport_);
    glDisable(GL_BLEND);
    // Taken from the texture, not from width() and height(), which already report the new size
    // while a resize is pending.
    glViewport(0, 0, static_cast<GLsizei>(texture_->width()), static_cast<GLsizei>(texture_->height()));
    CHECK_GL_ERROR();
    return true;
}

void GraphicsFrameBufferViewGL::UnbindRenderTarget() {
    if (!context() || !texture_) return;
    if (saved_blend_) glEnable(GL_BLEND);
    glViewport(saved_viewport_[0], saved_viewport_[1], saved_viewport_[2], saved_viewport_[3]);
    texture_->ReleaseRenderTarget();
}

void GraphicsFrameBufferViewGL::Resize(unsigned width, unsigned height) {
    if (!context()) {
        GraphicsViewImpl::Resize(width, height);
        return;
    }
    const unsigned limit = context()->max_texture_size();
    // A limit of 0 skips the check. With a limit of 8192, 8192x100 passes and 8193x100 is refused,
    // leaving both the reported size and the texture as they were.
    if (limit != 0 && (width > limit || height > limit)) {
        Logger::default_logger()->Warn("GraphicsView::Resize: invalid size %ux%u (at most %u per side)",
                                       width, height, limit);
        return;
    }
    MutexLocker<GraphicsContextImpl> lock(context());
    GraphicsViewImpl::Resize(width, height);
    if (drawing_) {
        // Several resizes within one draw collapse into the last, because Draw reads the recorded
        // size when it ends.
        resize_pending_ = true;
        return;
    }
    ReplaceTexture(width, height);
}

void GraphicsFrameBufferViewGL::ReplaceTexture(unsigned width, unsigned height) {
    // The old texture goes first, so the two never take up memory together.
    texture_.reset();
    draw_width_ = width;
    draw_height_ = height;
    texture_ = std::make_unique<GraphicsTextureGL>(context(), GRAPHICS_FORMAT_RGBA, width, height);
    texture_->set_target_layout(layout_);
    texture_->Init(true);
}

void GraphicsFrameBufferViewGL::Draw() {
    if (!context() || !texture_) return;
    const Color color = background_color();
    const PassClearColor clear{color.r, color.g, color.b, color.a};
    drawing_ = true;
    DrawBlendedPass(
        context(), texture_.get(), clear, [this] { GraphicsViewImpl::Draw(); }, PassFlush::kBeforeRelease);
    drawing_ = false;
    if (resize_pending_) {
        resize_pending_ = false;
        ReplaceTexture(width(), height());
    }
}

GraphicsTexture* GraphicsFrameBufferViewGL::frame_buffer_texture() {
    return texture_.get();
}
