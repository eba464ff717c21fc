#pragma once

#include <mutex>

#include "graphics/opengl/graphics_context_gl.h"

// What the platform context asks EGL for. The defaults are the engine's: desktop OpenGL 3.2 core.
struct EglContextOptions {
    int major_version = 3;
    int minor_version = 2;
};

// The platform half of the engine GL context on EGL: one headless desktop-GL core context for the whole
// process (surfaceless display, else a device display, else the default display with a 1x1 pbuffer). It
// moves between threads (preview, export, the host's decoding threads): BindContext makes it current on
// the calling thread for one operation and UnbindContext releases it again.
//
// Lock order: the engine lock (GraphicsContextImpl), then bind_mutex_, which stands in for the platform
// context lock and is held from a BindContext that answered 1 to its UnbindContext.
class GraphicsContextEGL : public GraphicsContextGL {
  public:
    explicit GraphicsContextEGL(const EglContextOptions& options = EglContextOptions());
    // Deletes the programs and shared GL objects with the context current, then the context.
    ~GraphicsContextEGL() override;

    // Creates the platform context, compiles the built-in programs and builds the shared GL objects.
    // False when no context could be made ("Failed to create context" or "Failed to create pixel format"
    // is logged); the engine then has no context.
    bool Build();

    // -1: no context, or it cannot be made current here. 0: already current on this thread. 1: made
    // current by this call (the caller unbinds).
    int BindContext() override;
    // Releases the context from this thread (nothing is current afterwards) and unlocks it.
    void UnbindContext() override;

    bool available() const { return context_ != nullptr; }
    void* egl_display() const { return display_; }
    void* egl_context() const { return context_; }

  private:
    bool CreateContext();

    const EglContextOptions options_;
    // Written by Build before any other thread uses the engine, read-only afterwards.
    void* display_ = nullptr;
    void* surface_ = nullptr;  // 1x1 pbuffer, only when the display cannot go surfaceless
    void* context_ = nullptr;
    std::mutex bind_mutex_;
};
