/*
 * Keeps a uniform block's bytes in processor memory and mirrors them to GL lazily. Update changes
 * only the copy and marks it stale; Bind creates or refreshes the GL buffer, attaches it and
 * claims the binding point in the context, where DrawRect looks before it falls back to the zero
 * buffer. Unbind and the destructor give the claim back.
 */
#include "graphics/opengl/graphics_constant_buffer_gl.h"

#include <algorithm>
#include <cstring>

#include "graphics/mutex_locker.h"
#include "graphics/opengl/check_gl_error.h"
#include "graphics/opengl/gl_api.h"
#include "graphics/opengl/gl_context_binding.h"

GraphicsConstantBufferGL::GraphicsConstantBufferGL(GraphicsContextGL* context, const void* data,
                                                   unsigned size)
    : GraphicsConstantBufferGL(context, size) {
    if (data && size_) std::memcpy(data_.get(), data, size_);
}

GraphicsConstantBufferGL::GraphicsConstantBufferGL(GraphicsContextGL* context, unsigned size)
    : GLObject(context), data_(new unsigned char[size ? size : 1]), size_(size) {}

GraphicsConstantBufferGL::~GraphicsConstantBufferGL() {
    if (!context()) return;
    MutexLocker<GraphicsContextImpl> lock(context());
    // Dropped ahead of the early returns, since it needs no GL: a point left claimed would keep
    // DrawRect from attaching the zero buffer there.
    if (binding_ > 0) context()->RemoveUboIndex(binding_);
    if (!buffer_) return;  // never drawn: no GL object, no context needed
    GLContextBinding binding(context());
    if (!binding.ok()) return;
    glDeleteBuffers(1, &buffer_);
}

bool GraphicsConstantBufferGL::Init() {
    return context() != nullptr;
}

bool GraphicsConstantBufferGL::Create() {
    glGenBuffers(1, &buffer_);
    if (!buffer_) return false;
    Upload();
    return true;
}

void GraphicsConstantBufferGL::Upload() {
    glBindBuffer(GL_UNIFORM_BUFFER, buffer_);
    glBufferData(GL_UNIFORM_BUFFER, size_, data_.get(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    CHECK_GL_ERROR();
    stale_ = false;
}

void GraphicsConstantBufferGL::Update(const void* data, unsigned size) {
    if (!data) return;
    if (!context()) {
        std::memcpy(data_.get(), data, std::min(size, size_));
        return;
    }
    // Hand-off: the owner thread (UI or export) writes the copy here, the thread running the frame step
    // uploads it at Bind; both under the engine lock, so no frame uploads half a record.
    MutexLocker<GraphicsContextImpl> lock(context());
    // With size_ 16, a size of 64 copies 16 bytes, and a size of 8 leaves bytes 8 to 15 as they
    // were.
    std::memcpy(data_.get(), data, std::min(size, size_));
    stale_ = true;
}

bool GraphicsConstantBufferGL::Bind(int index) {
    if (!context() || index < 0) return false;
    if (!buffer_) {
        // Create uploads too, so an Update made before the first Bind is included; after a failure
        // buffer_ stays 0 and the next Bind tries again.
        if (!Create()) return false;
    } else if (stale_) {
        Upload();
    }
    // Index 0 gives point 1, because DrawRect uses point 0 for mvp.
    binding_ = index + 1;
    glBindBufferRange(GL_UNIFORM_BUFFER, static_cast<GLuint>(binding_), buffer_, 0, size_);
    CHECK_GL_ERROR();
    context()->AddUboIndex(binding_);
    return true;
}

bool GraphicsConstantBufferGL::Read(void* out, unsigned size) const {
    // Unlike Update, an oversized request is refused, not shortened, and out stays untouched.
    if (!out || size > size_) return false;
    std::memcpy(out, data_.get(), size);
    return true;
}

void GraphicsConstantBufferGL::Unbind() {
    if (context() && binding_ > 0) context()->RemoveUboIndex(binding_);
}
