#include "graphics/opengl/graphics_scene_gl.h"

#include "graphics/opengl/gl_blended_pass.h"
#include "graphics/opengl/graphics_context_gl.h"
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
    DrawBlendedPass(context(), texture_.get(), kPassOpaqueBlack, [this] { GraphicsSceneImpl::Draw(); });
}

GraphicsTexture* GraphicsSceneGL::texture() {
    return texture_.get();
}
