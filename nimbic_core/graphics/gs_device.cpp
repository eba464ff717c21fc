/*
 * Manages the process-wide default device and passes calls on to the engine device each GsDevice
 * owns. Creation goes through new, Init and, if asked for, Start; a failure in Init or Start
 * deletes the object and leaves app_default_device null. The forwarding methods test impl_ first,
 * since it stays null until Init succeeds.
 */
#include "graphics/gs_device.h"

#include "graphics/graphics_device.h"
#include "graphics/gs_deferred_release.h"
#include "graphics/logger.h"

GsDevice* app_default_device = nullptr;

GsDevice::~GsDevice() {
    if (!impl_) return;
    // Called whether or not a render thread was started; a running one would otherwise go on using
    // the deleted engine device.
    impl_->Stop();
    delete impl_;
    impl_ = nullptr;
}

bool GsDevice::CreateDefaultDevice(bool start_render_thread) {
    // An existing device is kept as it is: a second call with start_render_thread true starts no
    // thread on it.
    if (app_default_device) return true;
    app_default_device = new GsDevice();
    // The pointer is set before Init and Start, so code reached from them, the render thread
    // included, already finds the default device.
    if (app_default_device->Init()) {
        if (!start_render_thread || app_default_device->impl()->Start()) return true;
    }
    delete app_default_device;
    app_default_device = nullptr;
    return false;
}

GsDevice* GsDevice::DefaultDevice() {
    return app_default_device;
}

void GsDevice::DestroyDefaultDevice() {
    if (!app_default_device) return;
    delete app_default_device;
    app_default_device = nullptr;
}

GraphicsDevice* GsDevice::EngineDevice(GsDevice* device) {
    // Only a null argument falls back: a given device without an engine yields null, not the
    // default's engine.
    GsDevice* d = device ? device : app_default_device;
    return d ? d->impl() : nullptr;
}

bool GsDevice::FitsDefaultDevice(uint32_t width, uint32_t height, const char* what) {
    GraphicsDevice* engine = EngineDevice(nullptr);
    const unsigned limit = engine ? engine->max_texture_size() : 0;
    // A limit of 0 lets every size pass. Each side is judged alone: with a limit of 4096,
    // 4096x4096 fits and 4097x16 is refused.
    if (limit == 0 || (width <= limit && height <= limit)) return true;
    Logger::default_logger()->Error("%s: %ux%u refused, the device takes at most %u per side", what, width,
                                    height, limit);
    return false;
}

bool GsDevice::FitsConstantBuffer(uint32_t size, const char* what) {
    GraphicsDevice* engine = EngineDevice(nullptr);
    const unsigned limit = engine ? engine->max_constant_buffer_size() : 0;
    if (limit == 0 || size <= limit) return true;
    Logger::default_logger()->Error("%s: %u bytes refused, the device takes at most %u", what, size, limit);
    return false;
}

bool GsDevice::Init() {
    if (impl_) return true;
    impl_ = GraphicsDevice::Create();
    if (impl_ && impl_->Init()) {
        Logger::default_logger()->Error("device create success");
        return true;
    }
    Logger::default_logger()->Error("device create failed");
    // Covers a failed Create as well, since deleting null does nothing; the cleared pointer lets
    // Init be tried again.
    delete impl_;
    impl_ = nullptr;
    return false;
}

void GsDevice::SetFps(uint32_t fps) {
    if (impl_) impl_->SetFps(fps);
}

uint32_t GsDevice::fps() {
    // Without an engine device the answer is 30, whatever SetFps was given before.
    return impl_ ? impl_->fps() : 30;
}

bool GsDevice::IsInternalRenderThread() {
    return impl_ ? impl_->IsInternalRenderThread() : false;
}

void GsDevice::ClearFrameList() {
    if (impl_) impl_->ClearFrameList();
}

bool GsDevice::AddShader(const char* name, const char* vertex_source, const char* fragment_source) {
    return impl_ ? impl_->AddShader(name, vertex_source, fragment_source) : false;
}

bool GsDevice::InitThreadContext() {
    return impl_ ? impl_->InitThreadContext() : false;
}

void GsDevice::UninitThreadContext() {
    if (impl_) impl_->UninitThreadContext();
}

void GsDevice::TickSource() {
    if (impl_) impl_->TickSource(0, 0);
}

void GsDevice::HandleFilter() {
    if (impl_) impl_->HandleFilter();
}

void GsDevice::OutputFrame(uint64_t pts, uint32_t count) {
    if (impl_) impl_->OutputFrame(pts, count);
}

void GsDevice::DrawDisplay() {
    if (!impl_) return;
    // Must outlive the call below: what the draw defers gathers here and is released when this
    // method returns.
    GsDeferredRelease deferred;
    impl_->DrawDisplay();
}

void GsDevice::EnterThreadContext() {
    if (impl_) impl_->EnterThreadContext();
}

void GsDevice::LeaveThreadContext() {
    if (impl_) impl_->LeaveThreadContext();
}

void* GsDevice::native_obj() {
    return impl_ ? impl_->native_obj() : nullptr;
}

void GsDevice::QueueTask(TaskFunction fn, void* arg) {
    if (impl_) impl_->QueueTask(fn, arg);
}

void GsDevice::DoTask() {
    if (impl_) impl_->DoTask();
}
