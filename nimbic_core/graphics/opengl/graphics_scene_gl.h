#pragma once

#include <memory>

#include "graphics/graphics_scene_impl.h"
#include "graphics/opengl/gl_object.h"

class GraphicsTextureGL;

// The composited picture of a scene in an RGBA render texture. Draw runs inside the scene-output step
// (engine lock held): clear to opaque black (unless the callback covers the whole target opaquely), blend,
// run the attached callback. The texture has the scene's
// size while an output reads the scene; while only views show it, the size they asked for (a preview
// shows a 1080p scene at a few hundred pixels: composing it at full size first costs four times the
// fill, and the view would only shrink it again).
class GraphicsSceneGL : public GraphicsSceneImpl, public GLObject {
  public:
    GraphicsSceneGL(GraphicsContextGL* context, unsigned width, unsigned height);
    ~GraphicsSceneGL() override;

    // Creates the render texture; false when it has no GL names.
    bool Init();
    // Registers with the engine context, then stores the callback.
    void Attach(DrawCallback* callback) override;
    // Unregisters, then clears the callback.
    void Detach() override;
    void Draw() override;
    GraphicsTexture* texture() override;
    bool picture_opaque() const override;

  private:
    // The target of this draw: the full texture, or the shown one made or remade at the asked size.
    GraphicsTextureGL* TargetForDraw();

    std::unique_ptr<GraphicsTextureGL> texture_;  // the scene's size, made by Init
    std::unique_ptr<GraphicsTextureGL> shown_;    // a view's size, made on demand
    // The picture of the last draw (texture_ or shown_). All three are touched only under the engine lock.
    GraphicsTextureGL* current_ = nullptr;
    unsigned shown_width_ = 0;
    unsigned shown_height_ = 0;
    bool composed_full_ = false;   // texture_ holds a composition
    bool composed_shown_ = false;  // shown_ holds one
};
