#pragma once

#include <cstdint>

#include "graphics/graphics_format.h"
#include "graphics/graphics_frame.h"
#include "graphics/graphics_types.h"

class GraphicsContext;
class GraphicsConstantBuffer;
class GraphicsFilter;
class GraphicsOutputRaw;
class GraphicsOutputTexture;
class GraphicsScene;
class GraphicsTexture;
class GraphicsView;

// The engine device: frame rate, task queue, optional render thread, factories of every engine object
// and the four frame steps. Objects returned by the Create* factories are owned by the caller.
class GraphicsDevice {
  public:
    using TaskFunction = void (*)(void*);

    virtual ~GraphicsDevice() = default;
    virtual bool Init() = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsInternalRenderThread() = 0;
    virtual void SetFps(unsigned fps) = 0;
    virtual unsigned fps() = 0;
    virtual void ClearFrameList() = 0;
    virtual bool AddShader(const char* name, const char* vertex_source, const char* fragment_source) = 0;
    virtual GraphicsView* CreateView(const InternalWindowInfo& info, unsigned width, unsigned height) = 0;
    virtual GraphicsScene* CreateScene(unsigned width, unsigned height) = 0;
    virtual GraphicsTexture* CreateTexture(GraphicsFrame&& frame) = 0;
    virtual GraphicsTexture* CreateTexture(GraphicsFormatInternal format, unsigned width,
                                           unsigned height) = 0;
    virtual GraphicsTexture* CreateTexture(void* iosurface) = 0;
    virtual GraphicsTexture* CreateTextureExternal() = 0;
    virtual GraphicsConstantBuffer* CreateConstantBuffer(unsigned size, const void* data) = 0;
    // No backend makes duplicators; the result is always null.
    virtual void* CreateDuplicator(const char* name) = 0;
    virtual GraphicsOutputRaw* CreateOutputRaw(GraphicsScene* scene, unsigned width, unsigned height) = 0;
    virtual GraphicsOutputTexture* CreateOutputTexture(GraphicsScene* scene, unsigned width,
                                                       unsigned height) = 0;
    virtual GraphicsFilter* CreateFilter(unsigned width, unsigned height) = 0;
    virtual GraphicsContext* gs_context() = 0;
    // The largest side of a texture or render target, and the largest constant buffer in bytes, that the
    // backend can make; 0 when it knows no limit.
    virtual unsigned max_texture_size() = 0;
    virtual unsigned max_constant_buffer_size() = 0;
    virtual bool InitThreadContext() = 0;
    virtual void UninitThreadContext() = 0;
    virtual void EnterThreadContext() = 0;
    virtual void LeaveThreadContext() = 0;
    virtual void* native_obj() = 0;
    virtual void QueueTask(TaskFunction fn, void* arg) = 0;
    virtual void DoTask() = 0;
    virtual uint64_t TickSource(uint64_t t, uint64_t last) = 0;
    virtual void HandleFilter() = 0;
    virtual void OutputFrame(uint64_t pts, unsigned count) = 0;
    virtual void DrawDisplay() = 0;

    // A new device of the platform backend, owned by the caller. Defined by the backend.
    static GraphicsDevice* Create();
};
