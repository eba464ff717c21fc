#include "graphics/opengl/graphics_scene_gl.h"

#include "graphics/opengl/check_gl_error.h"
#include "graphics/opengl/gl_api.h"
#include "graphics/opengl/gl_context_binding.h"
#include "graphics/opengl/graphics_texture_gl.h"

GraphicsSceneGL::GraphicsSceneGL(GraphicsContextGL* context, unsigned width, unsigned height)
    : GraphicsSceneImpl(width, height), GLObject(context) {}

// Never left registered: a frame step must not reach a deleted object.
GraphicsSceneGL::~GraphicsSceneGL() {
    if (context()) context()->RemoveScene(this);
}

bool GraphicsSceneGL::Init() {
    if (!context()) return false;
    texture_ = std::make_unique<GraphicsTextureGL>(context(), GRAPHICS_FORMAT_RGBA, width_, height_);
    return texture_->Init(true);
}

void GraphicsSceneGL::Attach(DrawCallback* callback) {
    if (context()) context()->AddScene(this);
    GraphicsSceneImpl::Attach(callback);
}

void GraphicsSceneGL::Detach() {
    if (context()) context()->RemoveScene(this);
    GraphicsSceneImpl::Detach();
}

void GraphicsSceneGL::Draw() {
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
    GraphicsSceneImpl::Draw();
    glDisable(GL_BLEND);
    CHECK_GL_ERROR();
    texture_->ReleaseRenderTarget();
}

GraphicsTexture* GraphicsSceneGL::texture() {
    return texture_.get();
}
