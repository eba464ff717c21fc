/*
 * Keeps one GL buffer of size_ bytes for reading pixels back to the processor. After Init a read
 * goes Bind, the caller's pixel read, Map, Unmap, Unbind; Map and Unmap act on whichever pack
 * buffer is bound, not on buffer_, so Bind has to come first.
 */
#include "graphics/opengl/graphics_pack_buffer_gl.h"

#include "graphics/mutex_locker.h"
#include "graphics/opengl/check_gl_error.h"
#include "graphics/opengl/gl_api.h"
#include "graphics/opengl/gl_context_binding.h"

GraphicsPackBufferGL::~GraphicsPackBufferGL() {
    if (!context() || !buffer_) return;
    MutexLocker<GraphicsContextImpl> lock(context());
    GLContextBinding binding(context());
    if (!binding.ok()) return;
    glDeleteBuffers(1, &buffer_);
}

bool GraphicsPackBufferGL::Init() {
    if (!context()) return false;
    GLContextBinding binding(context());
    if (!binding.ok()) return false;
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer_);
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(size_), nullptr, GL_STREAM_READ);
    const bool ok = CHECK_GL_ERROR() == 0;
    // While a pack buffer stays bound, GL takes the pointer of a pixel read as an offset into it.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // After a failure the name stays in buffer_, and the destructor deletes it.
    return ok && buffer_ != 0;
}

bool GraphicsPackBufferGL::Bind() {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer_);
    return true;
}

void GraphicsPackBufferGL::Unbind() {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

void* GraphicsPackBufferGL::Map() {
    return glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(size_), GL_MAP_READ_BIT);
}

bool GraphicsPackBufferGL::Unmap() {
    return glUnmapBuffer(GL_PIXEL_PACK_BUFFER) == GL_TRUE;
}
