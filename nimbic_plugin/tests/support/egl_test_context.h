#pragma once

// A headless desktop OpenGL 3.2 core context on EGL (Mesa's surfaceless platform, else the default display
// with a 1x1 pbuffer), standing in for the media core's context, and a presented picture: a BGRA frame
// buffer drawn with a known asymmetric pattern, as a media core view presents it.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "embedder/pixel_buffer.h"

namespace nimbic_test {

class EglTestContext {
  public:
    EglTestContext() {
        eglBindAPI(EGL_OPENGL_API);
        display_ = openDisplay();
        if (display_ == EGL_NO_DISPLAY) return;
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                                           EGL_PBUFFER_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display_, configAttributes, &config, 1, &count) || count < 1) return;
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                            3,
                                            EGL_CONTEXT_MINOR_VERSION,
                                            2,
                                            EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                            EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttributes);
        const char* extensions = eglQueryString(display_, EGL_EXTENSIONS);
        if (context_ != EGL_NO_CONTEXT &&
            !(extensions && std::strstr(extensions, "EGL_KHR_surfaceless_context"))) {
            const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            surface_ = eglCreatePbufferSurface(display_, config, pbufferAttributes);
        }
    }
    ~EglTestContext() {
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
        if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    }
    EglTestContext(const EglTestContext&) = delete;
    EglTestContext& operator=(const EglTestContext&) = delete;

    bool ok() const { return context_ != EGL_NO_CONTEXT; }
    EGLContext context() const { return context_; }
    // On the calling thread; EGL's API choice is per thread.
    bool makeCurrent() const {
        eglBindAPI(EGL_OPENGL_API);
        return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
    }
    void release() const { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

  private:
    static EGLDisplay openDisplay() {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (getPlatformDisplay && client && std::strstr(client, "EGL_MESA_platform_surfaceless")) {
            EGLDisplay display =
                getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
        }
        EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
        return EGL_NO_DISPLAY;
    }

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLSurface surface_ = EGL_NO_SURFACE;
};

using Bgra = std::array<std::uint8_t, 4>;  // bytes B, G, R, A

// A picture of four unequal blocks: the top band is a quarter of the height, the left band a third of the
// width, so any flip or mirror changes it. Colours are given as BGRA bytes.
struct Pattern {
    Bgra topLeft{0x10, 0x20, 0xf0, 0xff};
    Bgra topRight{0x30, 0xe0, 0x40, 0xff};
    Bgra bottomLeft{0xd0, 0x50, 0x60, 0x80};
    Bgra bottomRight{0x70, 0x80, 0x90, 0xff};

    static int splitX(int width) { return width / 3; }
    static int splitY(int height) { return height / 4; }  // rows from the top

    const Bgra& at(int width, int height, int x, int yFromTop) const {
        const bool left = x < splitX(width);
        const bool top = yFromTop < splitY(height);
        return top ? (left ? topLeft : topRight) : (left ? bottomLeft : bottomRight);
    }

    // The picture as the registrar's consumer must see it: top row first, BGRA, rows width * 4 bytes.
    std::vector<std::uint8_t> expectedTopDown(int width, int height) const {
        std::vector<std::uint8_t> bytes;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Bgra& pixel = at(width, height, x, y);
                bytes.insert(bytes.end(), pixel.begin(), pixel.end());
            }
        return bytes;
    }
};

// A BGRA frame buffer as a media core view presents it: a texture whose colour channels hold B, G, R, A,
// with the picture upright in GL's convention (row 0 at the bottom). Made and used with a context current.
class PresentedPicture {
  public:
    PresentedPicture(int width, int height, const Pattern& pattern) {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        const int splitX = Pattern::splitX(width);
        const int bottomHeight = height - Pattern::splitY(height);  // GL rows below the top band
        glEnable(GL_SCISSOR_TEST);
        fill(0, bottomHeight, splitX, height - bottomHeight, pattern.topLeft);
        fill(splitX, bottomHeight, width - splitX, height - bottomHeight, pattern.topRight);
        fill(0, 0, splitX, bottomHeight, pattern.bottomLeft);
        fill(splitX, 0, width - splitX, bottomHeight, pattern.bottomRight);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
    }
    // From pixels given bottom row first (GL's row order), RGBA channels holding B, G, R, A.
    PresentedPicture(int width, int height, const std::vector<std::uint8_t>& bottomUp) {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     bottomUp.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~PresentedPicture() {
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &texture_);
    }
    PresentedPicture(const PresentedPicture&) = delete;
    PresentedPicture& operator=(const PresentedPicture&) = delete;

    bool complete() const { return complete_; }
    GLuint texture() const { return texture_; }
    // What the media core does before it calls the present callback.
    void bindForReading() const { glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_); }
    void unbindForReading() const { glBindFramebuffer(GL_READ_FRAMEBUFFER, 0); }

  private:
    static void fill(int x, int y, int width, int height, const Bgra& colour) {
        if (width <= 0 || height <= 0) return;
        glScissor(x, y, width, height);
        // The frame buffer holds BGRA-ordered colour: channel r carries blue, and so on.
        glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    GLuint texture_ = 0;
    GLuint framebuffer_ = 0;
    bool complete_ = false;
};

// A frame's pixels without its row padding: top row first, width * 4 bytes a row.
inline std::vector<std::uint8_t> visibleBytes(const embedder::PixelBuffer& frame) {
    std::vector<std::uint8_t> bytes;
    for (int row = 0; row < frame.height; ++row) {
        const std::uint8_t* begin = frame.bytes.data() + static_cast<std::size_t>(row) * frame.stride;
        bytes.insert(bytes.end(), begin, begin + frame.width * 4);
    }
    return bytes;
}

// The texture name in a pointer-sized argument, as the media core passes it.
inline void* textureArgument(GLuint name, std::uintptr_t highBits = 0) {
    return reinterpret_cast<void*>((highBits << 32) | name);
}

}  // namespace nimbic_test
