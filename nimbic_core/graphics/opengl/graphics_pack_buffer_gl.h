#pragma once

#include "graphics/opengl/gl_object.h"

// A pixel-pack buffer through which the raw output reads a rendered plane back. Init binds the context
// itself but relies on its caller for the engine lock; Bind, Unbind, Map and Unmap run inside frame steps.
class GraphicsPackBufferGL : public GLObject {
  public:
    GraphicsPackBufferGL(GraphicsContextGL* context, unsigned size) : GLObject(context), size_(size) {}
    ~GraphicsPackBufferGL() override;

    bool Init();
    bool Bind();
    void Unbind();
    // Maps [0, size) of the bound pack buffer for reading; null on failure. Waits for pending reads.
    void* Map();
    bool Unmap();

    unsigned size() const { return size_; }

  private:
    const unsigned size_;
    unsigned buffer_ = 0;
};
