#pragma once

#include <memory>

#include "graphics/graphics_filter_impl.h"
#include "graphics/opengl/gl_object.h"

class GraphicsTextureGL;

// An intermediate picture drawn before the scenes in each frame, into an RGBA render texture of the size
// given at creation (Resize changes the reported size only). Draw runs inside the filter step.
class GraphicsFilterGL : public GraphicsFilterImpl, public GLObject {
  public:
    GraphicsFilterGL(GraphicsContextGL* context, unsigned width, unsigned height);
    ~GraphicsFilterGL() override;

    bool Init();
    void Attach(DrawCallback* callback) override;
    void Detach() override;
    void Draw() override;
    GraphicsTexture* texture() override;

  private:
    std::unique_ptr<GraphicsTextureGL> texture_;
};
