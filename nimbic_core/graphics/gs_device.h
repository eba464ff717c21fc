#pragma once

#include <cstdint>

#include "graphics/nb_export.h"

class GraphicsDevice;

// The public face of the engine device. The media core keeps one process-wide default device in
// app_default_device; every other public object takes an optional GsDevice* and falls back to it.
// A GsDevice owns its engine device and forwards each operation to it, with a fixed answer without one.
//
// Threads: CreateDefaultDevice / DestroyDefaultDevice run on one thread (the UI thread at start-up) before
// any other thread uses the media core; afterwards app_default_device is read by every thread unlocked.
// Forwarded operations run on the caller's thread; the engine device locks for itself.
class GsDevice {
  public:
    using TaskFunction = void (*)(void*);

    GsDevice() = default;
    // Stops the engine device's render thread, if any, then deletes the engine device.
    virtual ~GsDevice();

    GsDevice(const GsDevice&) = delete;
    GsDevice& operator=(const GsDevice&) = delete;

    // Creates the default device once; start_render_thread also starts the engine's own render thread.
    // True at once when a device exists. On failure nothing is left behind and the answer is false.
    static bool CreateDefaultDevice(bool start_render_thread);
    static GsDevice* DefaultDevice();
    static void DestroyDefaultDevice();
    // The engine device of `device`, or of the default device when `device` is null; null without one.
    static GraphicsDevice* EngineDevice(GsDevice* device);
    // False, with one log line naming `what`, when a side is above what the default device can render
    // (Mesa aborts on such textures), or a constant buffer larger than it can bind. True without a device.
    static bool FitsDefaultDevice(uint32_t width, uint32_t height, const char* what);
    static bool FitsConstantBuffer(uint32_t size, const char* what);

    GraphicsDevice* impl() const { return impl_; }
    // Creates the engine device; logs "device create success" or "device create failed" (Error level).
    virtual bool Init();
    virtual void SetFps(uint32_t fps);
    virtual uint32_t fps();

    bool IsInternalRenderThread();
    void ClearFrameList();
    bool AddShader(const char* name, const char* vertex_source, const char* fragment_source);
    bool InitThreadContext();
    void UninitThreadContext();
    // The four frame steps. Each holds the engine context lock for its whole run.
    void TickSource();
    void HandleFilter();
    void OutputFrame(uint64_t pts, uint32_t count);
    // Views whose draw lets go of their last reference are released after the step, not inside it.
    void DrawDisplay();
    // The engine context lock (recursive); does not make the GL context current.
    void EnterThreadContext();
    void LeaveThreadContext();
    void* native_obj();
    void QueueTask(TaskFunction fn, void* arg);
    void DoTask();
    // Take no lock (offered; use EnterThreadContext / LeaveThreadContext to keep a batch apart).
    void Enter() {}
    void Leave() {}

  private:
    GraphicsDevice* impl_ = nullptr;  // owned; written by Init before other threads use the device
};

// Holds the default device's engine lock for a scope (nothing without a device).
class GsDeviceLocker {
  public:
    GsDeviceLocker() : device_(GsDevice::DefaultDevice()) {
        if (device_) device_->EnterThreadContext();
    }
    ~GsDeviceLocker() {
        if (device_) device_->LeaveThreadContext();
    }
    GsDeviceLocker(const GsDeviceLocker&) = delete;
    GsDeviceLocker& operator=(const GsDeviceLocker&) = delete;

  private:
    GsDevice* const device_;
};

// The default device, exported as data: null until created and again after destruction.
NB_EXPORT GsDevice* app_default_device;
