#pragma once

#include <cstdint>

#include "graphics/opengl/gl_api.h"

// Rows of one-byte (R8) plane textures read into client memory, a band at a time, so that nobody keeps a
// whole plane's copy: each plane is attached to a read framebuffer of this object's own and its rows are
// read with glReadPixels (GL_RED bytes, rows packed), which on Mesa copies the texture's rows as they stand.
//
// Threads: made, used and destroyed on the thread that holds the context, inside one frame step; it binds
// no pack buffer and puts back the read framebuffer, pack buffer and pack alignment it found.
class GLPlaneRows {
  public:
    static constexpr unsigned kMaxPlanes = 3;

    // `count` (at most kMaxPlanes) plane textures with storage.
    GLPlaneRows(const GLuint* planes, unsigned count);
    ~GLPlaneRows();
    GLPlaneRows(const GLPlaneRows&) = delete;
    GLPlaneRows& operator=(const GLPlaneRows&) = delete;

    // Whether every plane can be read (a texture without storage cannot); checked once, up front, so that
    // a caller writing band by band fails before it wrote anything.
    bool ok() const { return ok_; }

    // Rows [first, first + rows) of plane `index`, `width` texels each, in texture order into `out`, packed.
    // GL errors are left for the caller's check.
    void Read(unsigned index, unsigned width, unsigned first, unsigned rows, uint8_t* out);

  private:
    GLuint framebuffers_[kMaxPlanes] = {};
    unsigned count_ = 0;
    bool ok_ = false;
    GLint read_framebuffer_ = 0, pack_buffer_ = 0, pack_alignment_ = 4;
};
