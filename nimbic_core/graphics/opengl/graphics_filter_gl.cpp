#include "graphics/opengl/graphics_filter_gl.h"

#include "graphics/opengl/check_gl_error.h"
#include "graphics/opengl/gl_api.h"
#include "graphics/opengl/gl_context_binding.h"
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
    if (!context()) return;
    GLContextBinding binding(context());
    if (!binding.ok()) return;
    if (!texture_ || !texture_->BindRenderTarget()) return;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    CHECK_GL_ERROR();
    glClear(GL_COLOR_BUFFER_BIT);
    CHECK_GL_ERROR();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    CHECK_GL_ERROR();
    GraphicsFilterImpl::Draw();
    glDisable(GL_BLEND);
    CHECK_GL_ERROR();
    texture_->ReleaseRenderTarget();
}

GraphicsTexture* GraphicsFilterGL::texture() {
    return texture_.get();
}
