#pragma once

#include <memory>

#include "graphics/graphics_constant_buffer_impl.h"
#include "graphics/opengl/gl_object.h"

// A uniform buffer with a CPU copy of its bytes. Index n binds it at binding point n + 1, which feeds the
// block u_buf n of the program drawn next.
//
// Threads: Init, Update and the destructor take the engine lock and bind the context themselves (any
// thread); Bind and Unbind run inside frame steps.
class GraphicsConstantBufferGL : public GraphicsConstantBufferImpl, public GLObject {
  public:
    GraphicsConstantBufferGL(GraphicsContextGL* context, const void* data, unsigned size);
    // Contents undefined until the first Update.
    GraphicsConstantBufferGL(GraphicsContextGL* context, unsigned size);
    ~GraphicsConstantBufferGL() override;

    bool Init();
    // Needs the context current.
    bool Create();
    // Copies min(size, this size) bytes to the start of the CPU copy and uploads the whole copy.
    void Update(const void* data, unsigned size) override;
    bool Bind(int index) override;
    // Releases the binding point; the next draw gives that block the zero buffer.
    void Unbind() override;

    unsigned size() const { return size_; }
    unsigned buffer() const { return buffer_; }

  private:
    std::unique_ptr<unsigned char[]> data_;
    const unsigned size_;
    unsigned buffer_ = 0;
    int binding_ = -1;
};
