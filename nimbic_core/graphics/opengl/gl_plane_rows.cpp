/*
 * Saves the read framebuffer and pack state, prepares one framebuffer per plane, and restores what
 * it saved on destruction. Read relies on the pack settings made by the constructor and leaves its
 * framebuffer bound, so pack state must not change in between.
 */
#include "graphics/opengl/gl_plane_rows.h"

#include <algorithm>

GLPlaneRows::GLPlaneRows(const GLuint* planes, unsigned count) : count_(std::min(count, kMaxPlanes)) {
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer_);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer_);
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack_alignment_);
    // With a pack buffer bound, glReadPixels would take its pointer as an offset into that buffer,
    // not as client memory.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // At alignment 4 a row of 5 texels would take 8 bytes; 1 keeps it at 5.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // One framebuffer per plane, attached once: switching between them costs less than attaching again,
    // and each is checked before any row is read.
    glGenFramebuffers(static_cast<GLsizei>(count_), framebuffers_);
    ok_ = count_ > 0;
    // The first plane that fails ends the loop, and Read then does nothing for any plane.
    for (unsigned i = 0; i < count_ && ok_; ++i) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers_[i]);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, planes[i], 0);
        ok_ = planes[i] != 0 && glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
}

GLPlaneRows::~GLPlaneRows() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_framebuffer_));
    glDeleteFramebuffers(static_cast<GLsizei>(count_), framebuffers_);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack_buffer_));
    glPixelStorei(GL_PACK_ALIGNMENT, pack_alignment_);
}

void GLPlaneRows::Read(unsigned index, unsigned width, unsigned first, unsigned rows, uint8_t* out) {
    if (!ok_ || index >= count_ || rows == 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers_[index]);
    glReadPixels(0, static_cast<GLint>(first), static_cast<GLsizei>(width), static_cast<GLsizei>(rows),
                 GL_RED, GL_UNSIGNED_BYTE, out);
}
