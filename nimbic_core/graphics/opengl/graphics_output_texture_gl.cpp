/*
 * Draws the scene, scaled to fit, into a texture of the output's own size and passes that texture
 * to a callback. Attach creates the texture and registers the output; each Output call then
 * converts the scene and delivers the result. The callback mutex is taken twice per Output, around
 * reading the format and around the delivery, and is free during the GL work between them.
 */
#include "graphics/opengl/graphics_output_texture_gl.h"

#include "graphics/graphics_scene.h"
#include "graphics/logger.h"
#include "graphics/mutex_locker.h"
#include "graphics/opengl/check_gl_error.h"
#include "graphics/opengl/gl_api.h"
#include "graphics/opengl/gl_context_binding.h"
#include "graphics/opengl/gl_fitted_size.h"
#include "graphics/opengl/graphics_texture_gl.h"

GraphicsOutputTextureGL::GraphicsOutputTextureGL(GraphicsContextGL* context, GraphicsScene* scene,
                                                 unsigned width, unsigned height, unsigned fps)
    : GraphicsOutputTextureImpl(scene, width, height, fps), GLObject(context) {}

// Never left registered: the output step must not reach a deleted output.
GraphicsOutputTextureGL::~GraphicsOutputTextureGL() {
    if (context()) context()->RemoveOutput(this);
}

void GraphicsOutputTextureGL::Attach(TextureOutputCallback* callback) {
    if (!context()) return;
    {
        MutexLocker<GraphicsContextImpl> lock(context());
        if (callback && callback->format() == OUTPUT_TEXTURE_FORMAT_RGBA) {
            texture_ =
                std::make_unique<GraphicsTextureGL>(context(), GRAPHICS_FORMAT_RGBA, width(), height());
            if (!texture_->Init(true)) texture_.reset();
        }
        context()->AddOutput(this);
    }
    // Runs after the engine lock is released. An output step that gets in between finds either no
    // callback, and returns, or the one attached before.
    GraphicsOutputTextureImpl::Attach(callback);
}

void GraphicsOutputTextureGL::Detach() {
    if (context()) context()->RemoveOutput(this);
    GraphicsOutputTextureImpl::Detach();
}

void GraphicsOutputTextureGL::Output(uint64_t pts, int) {
    GraphicsScene* scene = this->scene();
    // A scene with a zero side yields no delivery at all, not even a black picture.
    if (!scene || scene->width() == 0 || scene->height() == 0) return;
    auto* scene_texture = static_cast<GraphicsTextureGL*>(scene->texture());
    OutputTextureFormat format;
    {
        MutexLocker<Mutex> lock(callback_mutex_);
        if (!callback_) return;
        format = callback_->format();
    }
    if (format == OUTPUT_TEXTURE_FORMAT_RGBA) {
        Convert(scene_texture);
    } else {
        Logger::default_logger()->Error("gl output raw is unimplemented");
    }
    MutexLocker<Mutex> lock(callback_mutex_);
    // Checked again because a Detach may have cleared the callback during the conversion. Holding
    // the mutex through the call keeps the callback from being changed under it.
    if (callback_) callback_->OnOutputTexture(texture_.get(), pts);
}

void GraphicsOutputTextureGL::Convert(GraphicsTextureGL* scene_texture) {
    GLContextBinding binding(context());
    if (!binding.ok() || !texture_ || !scene_texture) return;
    // A 1920x1080 scene in a 1280x1280 output scales by 2/3 to 1280x720, leaving 280 black rows
    // above and below.
    const internal_vec2 fitted =
        FittedSize(scene_texture->width(), scene_texture->height(), width(), height());
    if (!texture_->BindRenderTarget()) return;
    // The scene must replace the old contents, whatever blend state the previous draw left.
    glDisable(GL_BLEND);
    context()->SetViewPort(0, 0, width(), height());
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (context()->BindShader("rgba")) {
        if (scene_texture->BindShaderResource(0)) {
            context()->DrawRect(internal_transform({0.0f, 0.0f}, fitted, 0.0f),
                                {static_cast<float>(width()), static_cast<float>(height())});
            scene_texture->ReleaseShaderResource();
        }
        context()->UnbindShader();
    }
    CHECK_GL_ERROR();
    texture_->ReleaseRenderTarget();
}
