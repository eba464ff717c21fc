/*
 * Composes a scene into one of two render textures and remembers in current_ which one holds the
 * latest picture. Each Draw picks the target through TargetForDraw, runs the blended pass on it
 * and marks that target as composed. Readers then get the picture through texture() and ask
 * picture_opaque() whether it has been composed yet.
 */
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
    texture_->set_target_layout(GraphicsTextureGL::TargetLayout::kBgra);
    // Gives texture() an answer before the first Draw; picture_opaque() stays false until then.
    current_ = texture_.get();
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

GraphicsTextureGL* GraphicsSceneGL::TargetForDraw() {
    unsigned width = 0;
    unsigned height = 0;
    TakeShownSize(&width, &height);
    // A zero side keeps the size from an earlier draw, so a view need not ask again for every
    // frame.
    if (width != 0 && height != 0) {
        shown_width_ = width;
        shown_height_ = height;
    }
    // One smaller side is enough: for a 1920x1080 scene, 480x270 is reduced, while 1920x1080 or
    // 2560x1440 draws into the full texture.
    const bool reduced =
        shown_width_ != 0 && shown_height_ != 0 && (shown_width_ < width_ || shown_height_ < height_);
    if (!reduced || context()->HasOutputOf(this)) return texture_.get();
    if (!shown_ || shown_->width() != shown_width_ || shown_->height() != shown_height_) {
        // This frees the old texture while current_ may still point to it, so Draw must store the
        // returned target before anything reads current_.
        shown_ =
            std::make_unique<GraphicsTextureGL>(context(), GRAPHICS_FORMAT_RGBA, shown_width_, shown_height_);
        shown_->set_target_layout(GraphicsTextureGL::TargetLayout::kBgra);
        composed_shown_ = false;
        if (!shown_->Init(true)) {
            // With shown_ empty, the next draw at a reduced size tries to make it again.
            shown_.reset();
            return texture_.get();
        }
    }
    return shown_.get();
}

void GraphicsSceneGL::Draw() {
    if (!context() || !texture_) return;
    current_ = TargetForDraw();
    // The scene's draw clears the ground itself, unless what it draws covers it.
    DrawBlendedPass(
        context(), current_, kPassOpaqueBlack,
        [this] { GraphicsSceneImpl::DrawOnGround([] { ClearBoundTarget(kPassOpaqueBlack); }); },
        PassFlush::kNone, PassClear::kSkip);
    (current_ == texture_.get() ? composed_full_ : composed_shown_) = true;
}

bool GraphicsSceneGL::picture_opaque() const {
    return current_ && (current_ == texture_.get() ? composed_full_ : composed_shown_);
}

GraphicsTexture* GraphicsSceneGL::texture() {
    return current_;
}
