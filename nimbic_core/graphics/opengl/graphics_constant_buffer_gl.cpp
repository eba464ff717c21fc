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
    if (!context() || !buffer_) return;
    MutexLocker<GraphicsContextImpl> lock(context());
    if (binding_ > 0) context()->RemoveUboIndex(binding_);
    GLContextBinding binding(context());
    if (!binding.ok()) return;
    glDeleteBuffers(1, &buffer_);
}

bool GraphicsConstantBufferGL::Init() {
    if (!context()) return false;
    MutexLocker<GraphicsContextImpl> lock(context());
    GLContextBinding binding(context());
    if (!binding.ok()) return false;
    return Create();
}

bool GraphicsConstantBufferGL::Create() {
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer_);
    glBufferData(GL_UNIFORM_BUFFER, size_, data_.get(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    CHECK_GL_ERROR();
    return buffer_ != 0;
}

void GraphicsConstantBufferGL::Update(const void* data, unsigned size) {
    if (data) std::memcpy(data_.get(), data, std::min(size, size_));
    if (!context()) return;
    MutexLocker<GraphicsContextImpl> lock(context());
    GLContextBinding binding(context());
    if (!binding.ok() || !buffer_) return;
    glBindBuffer(GL_UNIFORM_BUFFER, buffer_);
    glBufferData(GL_UNIFORM_BUFFER, size_, data_.get(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    CHECK_GL_ERROR();
}

bool GraphicsConstantBufferGL::Bind(int index) {
    if (!context() || !buffer_ || index < 0) return false;
    binding_ = index + 1;
    glBindBufferRange(GL_UNIFORM_BUFFER, static_cast<GLuint>(binding_), buffer_, 0, size_);
    CHECK_GL_ERROR();
    context()->AddUboIndex(binding_);
    return true;
}

void GraphicsConstantBufferGL::Unbind() {
    if (context() && binding_ > 0) context()->RemoveUboIndex(binding_);
}
