#pragma once

#include <memory>

#include "graphics/graphics_device_impl.h"
#include "graphics/opengl/egl/graphics_context_egl.h"

// The engine device on EGL: owns the one GraphicsContextEGL, makes every engine object with the GL classes,
// compiles the programs that the UI registers by name, and wraps each frame step of the engine context in
// the engine lock. Window views and surface textures do not exist on this platform: their factories log
// that they are unimplemented and answer null.
//
// Threads: any thread may call the factories and the frame steps; the engine lock serialises them and the
// GL context is made current where GL work happens (Enter/LeaveThreadContext hold only the engine lock).
class GraphicsDeviceEGL : public GraphicsDeviceImpl {
  public:
    explicit GraphicsDeviceEGL(const EglContextOptions& options = EglContextOptions());
    ~GraphicsDeviceEGL() override;

    // Creates and builds the context; false when no GL context could be made.
    bool Init() override;
    // Every factory answers null for a side of 0 or above max_texture_size(), and a constant buffer of 0
    // bytes or above max_constant_buffer_size(), with one log line: Mesa aborts on such requests.
    // Under the engine lock: compiles name's program with the prefix "#version 150\n#define MACOSX\n";
    // the first program registered under a name keeps it. False on a compile or link failure or when the
    // context cannot be made current.
    bool AddShader(const char* name, const char* vertex_source, const char* fragment_source) override;
    // A native window asks for a window view, which this platform lacks: null.
    GraphicsView* CreateView(const InternalWindowInfo& info, unsigned width, unsigned height) override;
    GraphicsScene* CreateScene(unsigned width, unsigned height) override;
    GraphicsTexture* CreateTexture(GraphicsFrame&& frame) override;
    GraphicsTexture* CreateTexture(GraphicsFormatInternal format, unsigned width, unsigned height) override;
    using GraphicsDeviceImpl::CreateTexture;  // the surface form stays the unimplemented placeholder
    GraphicsConstantBuffer* CreateConstantBuffer(unsigned size, const void* data) override;
    GraphicsOutputRaw* CreateOutputRaw(GraphicsScene* scene, unsigned width, unsigned height) override;
    GraphicsOutputTexture* CreateOutputTexture(GraphicsScene* scene, unsigned width,
                                               unsigned height) override;
    GraphicsFilter* CreateFilter(unsigned width, unsigned height) override;
    GraphicsContext* gs_context() override { return context_.get(); }
    unsigned max_texture_size() override { return available() ? context_->max_texture_size() : 0; }
    unsigned max_constant_buffer_size() override {
        return available() ? context_->max_uniform_block_size() : 0;
    }
    void EnterThreadContext() override;
    void LeaveThreadContext() override;
    uint64_t TickSource(uint64_t t, uint64_t last) override;
    void HandleFilter() override;
    // Draws the scenes in use, then, when count is not 0, runs the outputs: those the calling thread
    // started (every output on the device's own render thread). See OutputScope.
    void OutputFrame(uint64_t pts, unsigned count) override;
    void DrawDisplay() override;
    void HandleTask(TaskFunction fn, void* arg) override;

    GraphicsContextEGL* context() const { return context_.get(); }

  private:
    bool available() const { return context_ && context_->available(); }
    bool ValidSize(unsigned width, unsigned height, const char* what);

    const EglContextOptions options_;
    std::unique_ptr<GraphicsContextEGL> context_;  // created by Init, before other threads use the device
};
