#pragma once

#include <memory>

#include "graphics/graphics_constant_buffer_impl.h"
#include "graphics/opengl/gl_object.h"

// A uniform buffer with a CPU copy of its bytes. Index n binds it at binding point n + 1, which feeds the
// block u_buf n of the program drawn next.
//
// The GL buffer is made at the first Bind and refreshed at the Bind after an Update: making and writing a
// buffer needs no context of its own, so the many a project opens cost no context switch, and a buffer that
// is never drawn never reaches GL.
//
// Threads: Init and Update take the engine lock (any thread; the CPU copy is guarded by it); Bind and
// Unbind run inside frame steps (engine lock held, context current); the destructor takes the engine lock
// and binds the context only when a GL buffer was made.
class GraphicsConstantBufferGL : public GraphicsConstantBufferImpl, public GLObject {
  public:
    GraphicsConstantBufferGL(GraphicsContextGL* context, const void* data, unsigned size);
    // Contents undefined until the first Update.
    GraphicsConstantBufferGL(GraphicsContextGL* context, unsigned size);
    ~GraphicsConstantBufferGL() override;

    // False without a context; the GL buffer waits for the first Bind.
    bool Init();
    // Copies min(size, this size) bytes to the start of the CPU copy; the next Bind uploads the whole copy.
    void Update(const void* data, unsigned size) override;
    // Makes the GL buffer or uploads a changed copy first; false when no GL buffer could be made.
    bool Bind(int index) override;
    // Releases the binding point; the next draw gives that block the zero buffer.
    void Unbind() override;
    // From the CPU copy, which the next Bind uploads if it changed; needs the engine lock.
    bool Read(void* out, unsigned size) const override;

    unsigned size() const { return size_; }
    unsigned buffer() const { return buffer_; }

  private:
    // Needs the context current and the engine lock.
    bool Create();
    void Upload();

    std::unique_ptr<unsigned char[]> data_;  // guarded by the engine lock
    const unsigned size_;
    unsigned buffer_ = 0;  // 0 until the first Bind; guarded by the engine lock
    bool stale_ = false;   // the copy changed since the last upload; guarded by the engine lock
    int binding_ = -1;
};
