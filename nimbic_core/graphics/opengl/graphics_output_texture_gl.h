#pragma once

#include <memory>

#include "graphics/graphics_output_texture_impl.h"
#include "graphics/opengl/gl_object.h"

class GraphicsTextureGL;

// The GL texture output: the scene texture fitted into an RGBA texture of the output size, handed to the
// callback on the frame-step thread under the output's callback lock.
class GraphicsOutputTextureGL : public GraphicsOutputTextureImpl, public GLObject {
  public:
    GraphicsOutputTextureGL(GraphicsContextGL* context, GraphicsScene* scene, unsigned width, unsigned height,
                            unsigned fps);
    ~GraphicsOutputTextureGL() override;

    void Attach(TextureOutputCallback* callback) override;
    void Detach() override;
    void Output(uint64_t pts, int count) override;

  private:
    void Convert(GraphicsTextureGL* scene_texture);

    std::unique_ptr<GraphicsTextureGL> texture_;
};
