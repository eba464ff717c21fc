/*
 * Gives a draw callback its own off-screen texture, which other drawing can then sample. Init
 * makes the texture and comes before the first Draw. Attach and Detach pair the registration with
 * the engine context, which lets frame steps reach the filter, with the base class's handling of
 * the callback.
 */
#include "graphics/opengl/graphics_filter_gl.h"

#include "graphics/opengl/gl_blended_pass.h"
#include "graphics/opengl/graphics_context_gl.h"
#include "graphics/opengl/graphics_texture_gl.h"

GraphicsFilterGL::GraphicsFilterGL(GraphicsContextGL* context, unsigned width, unsigned height)
    : GraphicsFilterImpl(width, height), GLObject(context) {}

// Never left registered: a frame step must not reach a deleted object.
GraphicsFilterGL::~GraphicsFilterGL() {
    if (context()) context()->RemoveFilter(this);
}

bool GraphicsFilterGL::Init() {
    if (!context()) return false;
    texture_ = std::make_unique<GraphicsTextureGL>(context(), GRAPHICS_FORMAT_RGBA, width(), height());
    texture_->set_target_layout(GraphicsTextureGL::TargetLayout::kBgra);
    return texture_->Init(true);
}

void GraphicsFilterGL::Attach(DrawCallback* callback) {
    if (context()) context()->AddFilter(this);
    GraphicsFilterImpl::Attach(callback);
}

void GraphicsFilterGL::Detach() {
    if (context()) context()->RemoveFilter(this);
    GraphicsFilterImpl::Detach();
}

void GraphicsFilterGL::Draw() {
    // The qualified base call runs the attached callback; a plain Draw() here would enter this
    // override again and recurse.
    DrawBlendedPass(context(), texture_.get(), kPassOpaqueBlack, [this] { GraphicsFilterImpl::Draw(); });
}

GraphicsTexture* GraphicsFilterGL::texture() {
    return texture_.get();
}
