#include "graphics/opengl/graphics_texture_gl.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "graphics/logger.h"
#include "graphics/mutex_locker.h"
#include "graphics/opengl/check_gl_error.h"
#include "graphics/opengl/gl_api.h"
#include "graphics/opengl/gl_context_binding.h"

namespace {

// Rows reversed per step of an upload: the staging band stays in the processor's cache between the flip
// and GL's copy, and a 1080p plane takes a few dozen steps.
constexpr size_t kUploadBandBytes = size_t{128} << 10;
// The largest GL_UNPACK_ROW_LENGTH handed to GL (a GLint).
constexpr unsigned kMaxRowLength = 1u << 30;

// GL layout of an engine format; false for formats without a GL form.
struct GLFormat {
    GLenum format;
    int bytes_per_pixel;
};

bool ToGLFormat(GraphicsFormatInternal format, GLFormat* out) {
    switch (format) {
        case GRAPHICS_FORMAT_RGBA:
            *out = {GL_RGBA, 4};
            return true;
        case GRAPHICS_FORMAT_R8:
            *out = {GL_RED, 1};
            return true;
        case GRAPHICS_FORMAT_RG8:
            *out = {GL_RG, 2};
            return true;
        default:
            return false;
    }
}

void SetFilter(GLint filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

void SetSamplingParameters() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    SetFilter(GL_LINEAR);
}

}  // namespace

uint64_t GraphicsTextureGL::NextSerial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

GraphicsTextureGL::GraphicsTextureGL(GraphicsContextGL* context, unsigned width, unsigned height)
    : GraphicsTextureGL(context, GRAPHICS_FORMAT_RGBA, width, height) {}

GraphicsTextureGL::GraphicsTextureGL(GraphicsContextGL* context, GraphicsFormatInternal format,
                                     unsigned width, unsigned height)
    : GraphicsTextureImpl(width, height), GLObject(context), format_(format) {}

GraphicsTextureGL::GraphicsTextureGL(GraphicsContextGL* context, GraphicsFrame&& frame)
    : GraphicsTextureImpl(frame.width(), frame.height()),
      GLObject(context),
      format_(frame.format()),
      source_(std::move(frame)) {}

GraphicsTextureGL::~GraphicsTextureGL() {
    if (!context() || (!texture_ && !fbo_)) return;
    MutexLocker<GraphicsContextImpl> lock(context());
    GLContextBinding binding(context());
    if (!binding.ok()) return;
    // Deleting the framebuffer and the texture detaches them wherever they are bound, without disturbing
    // a render target that a frame step in progress has bound.
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    // A picture that no unit holds leaves its storage to the next picture of its format and size; the
    // recycler deletes what it does not keep. Hand-off: the thread of the last release (the UI) puts it
    // here, the next upload's thread (a decoder worker) takes it in Update, both under the engine lock.
    GLFormat gl{};
    if (texture_ && !fbo_ && storage_ && bound_units_ == 0 && ToGLFormat(format_, &gl)) {
        context()->texture_recycler().Put(texture_, format_, width_, height_,
                                          size_t{width_} * static_cast<size_t>(gl.bytes_per_pixel) * height_);
    } else if (texture_) {
        glDeleteTextures(1, &texture_);
    }
    CHECK_GL_ERROR();
}

bool GraphicsTextureGL::Init(bool framebuffer) {
    if (!context()) return false;
    bool created = false;
    {
        MutexLocker<GraphicsContextImpl> lock(context());
        GLContextBinding binding(context());
        if (!binding.ok()) return false;
        created = Create(framebuffer);
        CHECK_GL_ERROR();
        if (created && source_ && !source_->empty()) Update(source_->plane(0), source_->stride(0));
    }
    return created;
}

bool GraphicsTextureGL::Create(bool framebuffer) {
    glGenTextures(1, &texture_);
    if (!texture_) {
        Logger::default_logger()->Error("GraphicsTextureGL create texture failed");
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    SetSamplingParameters();
    if (!framebuffer) {
        glBindTexture(GL_TEXTURE_2D, 0);
        return true;
    }
    GLFormat gl{};
    if (!ToGLFormat(format_, &gl)) {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &texture_);
        texture_ = 0;
        return false;
    }
    // An unsized internal format takes its memory layout from the format given with it.
    const GLenum layout = gl.format == GL_RGBA && target_layout_ == TargetLayout::kBgra ? GL_BGRA : gl.format;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl.format), static_cast<GLsizei>(width_),
                 static_cast<GLsizei>(height_), 0, layout, GL_UNSIGNED_BYTE, nullptr);
    if (format_ == GRAPHICS_FORMAT_R8) CHECK_GL_ERROR();
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo_);
    if (!fbo_) {
        Logger::default_logger()->Error("GraphicsTextureGL create FrameBuffer failed");
        return false;
    }
    return true;
}

bool GraphicsTextureGL::BindShaderResource(int unit) {
    if (!texture_) {
        Logger::default_logger()->Warn("GraphicsTextureGL::BindShaderResource Texture is null");
        return false;
    }
    if (unit < 0 || unit >= kMaxUnits) {
        Logger::default_logger()->Warn("GraphicsTextureGL::BindShaderResource unit %d refused", unit);
        return false;
    }
    bound_units_ |= 1u << unit;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    CHECK_GL_ERROR();
    glBindTexture(GL_TEXTURE_2D, texture_);
    CHECK_GL_ERROR();
    return true;
}

bool GraphicsTextureGL::BindShaderResourceExact(int unit) {
    if (!BindShaderResource(unit)) return false;
    if (!nearest_) SetFilter(GL_NEAREST);
    nearest_ = true;
    return true;
}

void GraphicsTextureGL::ReleaseShaderResource() {
    bool filtering = !nearest_;
    // Per unit: a texture bound on units 0 and 1 leaves neither holding it, and a unit that another
    // texture has taken over since keeps that one.
    for (int unit = 0; bound_units_ != 0 && unit < kMaxUnits; ++unit) {
        const uint32_t bit = 1u << unit;
        if ((bound_units_ & bit) == 0) continue;
        bound_units_ &= ~bit;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        if (static_cast<GLuint>(bound) != texture_) continue;
        if (!filtering) SetFilter(GL_LINEAR);
        filtering = true;
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (!filtering && texture_) {
        // No unit holds it any more: bound for a moment on the active unit, whose texture is put back.
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, texture_);
        SetFilter(GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    }
    nearest_ = false;
    CHECK_GL_ERROR();
}

bool GraphicsTextureGL::BindRenderTarget() {
    if (!fbo_) {
        Logger::default_logger()->Warn("GraphicsTextureGL::BindRenderTarget FrameBuffer is null");
        return false;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) return true;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Logger::default_logger()->Error("frame_buffer status: %d, texture: %d, size: %dx%d",
                                    static_cast<int>(status), static_cast<int>(texture_),
                                    static_cast<int>(width_), static_cast<int>(height_));
    return false;
}

void GraphicsTextureGL::ReleaseRenderTarget() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

bool GraphicsTextureGL::BindReadFrameBuffer() {
    if (!fbo_) {
        Logger::default_logger()->Warn("GraphicsTextureGL::BindRenderTarget FrameBuffer is null");
        return false;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    return true;
}

void GraphicsTextureGL::ReleaseReadFrameBuffer() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void GraphicsTextureGL::Update(GraphicsFrame&& frame) {
    if (frame.format() != format_ || frame.width() != width_ || frame.height() != height_) return;
    source_ = std::move(frame);
    Update(source_->plane(0), source_->stride(0));
}

void GraphicsTextureGL::Update(const uint8_t* bytes, unsigned stride) {
    Update(bytes, stride, GraphicsRowOrder::TopFirst);
}

void GraphicsTextureGL::Update(const uint8_t* bytes, unsigned stride, GraphicsRowOrder rows) {
    if (!bytes || !texture_ || !context()) return;
    GLFormat gl{};
    if (!ToGLFormat(format_, &gl)) return;  // no GL form (BGRA and the rest): nothing is uploaded
    // Reads exactly the picture: height rows of row_bytes, `stride` apart, the last one only row_bytes long.
    const size_t row_bytes = size_t{width_} * static_cast<size_t>(gl.bytes_per_pixel);
    if (stride < row_bytes) {
        Logger::default_logger()->Warn("GraphicsTextureGL::Update stride %u below a row of %zu bytes", stride,
                                       row_bytes);
        return;
    }
    MutexLocker<GraphicsContextImpl> lock(context());
    GLContextBinding binding(context());
    if (!binding.ok()) return;

    // Rows in GL's order whose stride GL can express (a whole number of pixels) are copied by GL straight
    // from the caller's memory, once. Every other upload goes through staging memory: GL takes no row
    // order but its own, so the rows are reversed there (or only packed), in one pass over the picture: a
    // band of rows at a time goes tightly packed into the context's staging memory, small enough to stay
    // in the processor's cache, and GL copies it from there into the texture's storage as it stands
    // (alignment 1, row length 0: no repacking). Client memory rather than an unpack buffer spares a
    // buffer allocation per upload, which the driver would zero-fill.
    const bool bottom_first = rows == GraphicsRowOrder::BottomFirst;
    const bool direct = bottom_first && stride % static_cast<unsigned>(gl.bytes_per_pixel) == 0 &&
                        stride / static_cast<unsigned>(gl.bytes_per_pixel) <= kMaxRowLength;
    const unsigned band_rows =
        direct ? height_
               : static_cast<unsigned>(std::clamp<size_t>(kUploadBandBytes / row_bytes, 1, height_));
    uint8_t* const staging = direct ? nullptr : context()->UploadStaging(band_rows * row_bytes);
    if (!direct && !staging) {
        Logger::default_logger()->Warn("GraphicsTextureGL::Update no memory for %zu bytes",
                                       band_rows * row_bytes);
        return;
    }

    if (!storage_ && !fbo_ && bound_units_ == 0) {
        // The first picture takes over the storage of a released texture of this format and size when one
        // is kept, in place of its own empty name: no allocation and no zero-fill by the driver. Only here,
        // where the whole picture is written at once, so no texture ever shows a picture not its own. The
        // name is new to this texture; nothing outside it has seen the empty one (no unit holds it).
        if (const unsigned kept = context()->texture_recycler().Take(format_, width_, height_)) {
            glDeleteTextures(1, &texture_);
            texture_ = kept;
            storage_ = true;
        }
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    SetSamplingParameters();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (!storage_) {
        // Storage without data, allocated once: every upload writes the whole picture into it. An error
        // left by an earlier call is reported first, so that it cannot pass for this one's.
        CHECK_GL_ERROR();
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl.format), static_cast<GLsizei>(width_),
                     static_cast<GLsizei>(height_), 0, gl.format, GL_UNSIGNED_BYTE, nullptr);
        // Only storage known to be there is written in place or handed on for reuse.
        storage_ = CHECK_GL_ERROR() == 0;
    }
    if (storage_ && direct) {
        const unsigned row_length = stride / static_cast<unsigned>(gl.bytes_per_pixel);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length == width_ ? 0 : static_cast<GLint>(row_length));
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_),
                        gl.format, GL_UNSIGNED_BYTE, bytes);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    // Texture row y holds the picture's row y counted from the bottom: source row height - 1 - y when the
    // rows come top first, row y when they come bottom first.
    for (unsigned top = 0; storage_ && !direct && top < height_; top += band_rows) {
        const unsigned band = std::min(band_rows, height_ - top);
        for (unsigned i = 0; i < band; ++i) {
            const size_t source = bottom_first ? size_t{top} + i : size_t{height_ - 1 - top - i};
            std::memcpy(staging + i * row_bytes, bytes + source * stride, row_bytes);
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(top), static_cast<GLsizei>(width_),
                        static_cast<GLsizei>(band), gl.format, GL_UNSIGNED_BYTE, staging);
    }
    CHECK_GL_ERROR();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    serial_ = NextSerial();
}

void GraphicsTextureGL::Update(void*) {
    Logger::default_logger()->Warn("GraphicsTextureGL::Update(void *iosurface) is unimplemented");
}

void* GraphicsTextureGL::native_obj() {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(texture_));
}
