#pragma once

#include <cstddef>

#include "graphics/opengl/gl_object.h"

// A pixel-pack buffer through which the raw output reads a rendered plane back. Init binds the context
// itself but relies on its caller for the engine lock; Bind, Unbind, Map and Unmap run inside frame steps.
class GraphicsPackBufferGL : public GLObject {
  public:
    GraphicsPackBufferGL(GraphicsContextGL* context, size_t size) : GLObject(context), size_(size) {}
    ~GraphicsPackBufferGL() override;

    // False when GL could not make the buffer (a size it cannot hold).
    bool Init();
    bool Bind();
    void Unbind();
    // Maps [0, size) of the bound pack buffer for reading; null on failure. Waits for pending reads.
    void* Map();
    bool Unmap();

    size_t size() const { return size_; }

  private:
    const size_t size_;
    unsigned buffer_ = 0;
};
