#pragma once

#include <memory>

#include "graphics/graphics_scene_impl.h"
#include "graphics/opengl/gl_object.h"

class GraphicsTextureGL;

// The composited picture of a scene in an RGBA render texture of the scene's size. Draw runs inside the
// scene-output step (engine lock held): clear to opaque black, blend, run the attached callback.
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

  private:
    std::unique_ptr<GraphicsTextureGL> texture_;
};
