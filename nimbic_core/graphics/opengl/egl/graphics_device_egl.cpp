/*
 * Implements the graphics device on a single EGL context. Init builds the context; the Create
 * methods then check availability and size, construct the GL object, run its Init and hand
 * ownership to the caller, or return null. The frame steps (tick, filters, scene output, display,
 * tasks) run under the engine lock, and those that bind the context take that lock first. Until
 * the context exists, the steps do nothing beyond the base class's own tick.
 */
#include "graphics/opengl/egl/graphics_device_egl.h"

#include "graphics/logger.h"
#include "graphics/mutex_locker.h"
#include "graphics/opengl/gl_context_binding.h"
#include "graphics/opengl/graphics_constant_buffer_gl.h"
#include "graphics/opengl/graphics_filter_gl.h"
#include "graphics/opengl/graphics_frame_buffer_view_gl.h"
#include "graphics/opengl/graphics_output_raw_gl.h"
#include "graphics/opengl/graphics_output_texture_gl.h"
#include "graphics/opengl/graphics_scene_gl.h"
#include "graphics/opengl/graphics_texture_gl.h"

// The device comes back without a context: Init has to succeed before the Create methods return
// anything but null.
GraphicsDevice* GraphicsDevice::Create() {
    return new GraphicsDeviceEGL();
}

namespace {

// Deletes an object whose Init failed; the caller owns what is returned.
template <class Base, class T>
Base* Initialized(std::unique_ptr<T> object, bool ok) {
    // On failure the object dies with the by-value parameter, so the caller has nothing to clean
    // up.
    return ok ? object.release() : nullptr;
}

}  // namespace

bool GraphicsDeviceEGL::ValidSize(unsigned width, unsigned height, const char* what) {
    const unsigned limit = max_texture_size();
    // A limit of 0 means no upper bound is applied. With a limit of 16384, 16384x1 passes and
    // 16385x1 is refused; a zero side is refused under any limit.
    if (width > 0 && height > 0 && (limit == 0 || (width <= limit && height <= limit))) return true;
    Logger::default_logger()->Warn("%s: invalid size %ux%u (at most %u per side)", what, width, height,
                                   limit);
    return false;
}

GraphicsDeviceEGL::GraphicsDeviceEGL(const EglContextOptions& options) : options_(options) {}

GraphicsDeviceEGL::~GraphicsDeviceEGL() {
    // The render thread, if any, must not run a frame step into the context being deleted.
    Stop();
}

bool GraphicsDeviceEGL::Init() {
    // The context is built at most once: a later call does not try again but reports the present
    // state.
    if (context_) return available();
    context_ = std::make_unique<GraphicsContextEGL>(options_);
    return context_->Build();
}

bool GraphicsDeviceEGL::AddShader(const char* name, const char* vertex_source, const char* fragment_source) {
    if (!available() || !name || !vertex_source || !fragment_source) return false;
    // The lock order is engine lock, then platform context. Locals are destroyed in reverse, so
    // the binding ends before the engine lock is released.
    MutexLocker<GraphicsContextImpl> lock(context_.get());
    GLContextBinding binding(context_.get());
    if (!binding.ok()) return false;
    return context_->CompileShader(name, vertex_source, fragment_source);
}

GraphicsView* GraphicsDeviceEGL::CreateView(const InternalWindowInfo& info, unsigned width, unsigned height) {
    if (!available()) return nullptr;
    if (info.native_view) {
        Logger::default_logger()->Warn("CreateView(native window) is unimplemented");
        return nullptr;
    }
    if (!ValidSize(width, height, "CreateView")) return nullptr;
    // A view that will only be sampled gets the BGRA layout, any other the RGBA layout.
    const auto layout =
        info.sampled_only ? GraphicsTextureGL::TargetLayout::kBgra : GraphicsTextureGL::TargetLayout::kRgba;
    auto view = std::make_unique<GraphicsFrameBufferViewGL>(context_.get(), width, height, layout);
    // Init needs its own statement: as an argument beside std::move(view) it could be evaluated
    // after the pointer had been emptied.
    const bool ok = view->Init();
    return Initialized<GraphicsView>(std::move(view), ok);
}

GraphicsScene* GraphicsDeviceEGL::CreateScene(unsigned width, unsigned height) {
    if (!available() || !ValidSize(width, height, "CreateScene")) return nullptr;
    // Construction and Init of a scene both run under the engine lock; the other Create methods
    // take no lock themselves.
    MutexLocker<GraphicsContextImpl> lock(context_.get());
    auto scene = std::make_unique<GraphicsSceneGL>(context_.get(), width, height);
    const bool ok = scene->Init();
    return Initialized<GraphicsScene>(std::move(scene), ok);
}

GraphicsTexture* GraphicsDeviceEGL::CreateTexture(GraphicsFrame&& frame) {
    // The size is checked before the frame is moved from, so a refusal here leaves the caller's
    // frame intact. Once Init is reached, the frame has been handed over even if Init fails.
    if (!available() || !ValidSize(frame.width(), frame.height(), "CreateTexture")) return nullptr;
    auto texture = std::make_unique<GraphicsTextureGL>(context_.get(), std::move(frame));
    const bool ok = texture->Init(false);
    return Initialized<GraphicsTexture>(std::move(texture), ok);
}

GraphicsTexture* GraphicsDeviceEGL::CreateTexture(GraphicsFormatInternal format, unsigned width,
                                                  unsigned height) {
    if (!available() || !ValidSize(width, height, "CreateTexture")) return nullptr;
    auto texture = std::make_unique<GraphicsTextureGL>(context_.get(), format, width, height);
    const bool ok = texture->Init(false);
    return Initialized<GraphicsTexture>(std::move(texture), ok);
}

GraphicsConstantBuffer* GraphicsDeviceEGL::CreateConstantBuffer(unsigned size, const void* data) {
    if (!available()) return nullptr;
    const unsigned limit = max_constant_buffer_size();
    // The size is in bytes, and a limit of 0 again means no upper bound. With a limit of 65536, a
    // request for 65536 passes and 65537 is refused.
    if (size == 0 || (limit != 0 && size > limit)) {
        Logger::default_logger()->Warn("CreateConstantBuffer: invalid size %u (at most %u bytes)", size,
                                       limit);
        return nullptr;
    }
    // Null data is allowed and selects the constructor that takes only a size.
    auto buffer = data ? std::make_unique<GraphicsConstantBufferGL>(context_.get(), data, size)
                       : std::make_unique<GraphicsConstantBufferGL>(context_.get(), size);
    const bool ok = buffer->Init();
    return Initialized<GraphicsConstantBuffer>(std::move(buffer), ok);
}

GraphicsOutputRaw* GraphicsDeviceEGL::CreateOutputRaw(GraphicsScene* scene, unsigned width, unsigned height) {
    if (!available() || !ValidSize(width, height, "CreateOutputRaw")) return nullptr;
    // The output is given the frame rate the device has at this moment.
    auto output = std::make_unique<GraphicsOutputRawGL>(context_.get(), scene, width, height, fps());
    const bool ok = output->Init();
    return Initialized<GraphicsOutputRaw>(std::move(output), ok);
}

GraphicsOutputTexture* GraphicsDeviceEGL::CreateOutputTexture(GraphicsScene* scene, unsigned width,
                                                              unsigned height) {
    if (!available() || !ValidSize(width, height, "CreateOutputTexture")) return nullptr;
    auto output = std::make_unique<GraphicsOutputTextureGL>(context_.get(), scene, width, height, fps());
    const bool ok = output->Init();
    return Initialized<GraphicsOutputTexture>(std::move(output), ok);
}

GraphicsFilter* GraphicsDeviceEGL::CreateFilter(unsigned width, unsigned height) {
    if (!available() || !ValidSize(width, height, "CreateFilter")) return nullptr;
    auto filter = std::make_unique<GraphicsFilterGL>(context_.get(), width, height);
    const bool ok = filter->Init();
    return Initialized<GraphicsFilter>(std::move(filter), ok);
}

// Takes only the engine lock and does not make the GL context current. Each call needs a matching
// LeaveThreadContext on the same thread.
void GraphicsDeviceEGL::EnterThreadContext() {
    if (context_) context_->Lock();
}

void GraphicsDeviceEGL::LeaveThreadContext() {
    if (context_) context_->Unlock();
}

uint64_t GraphicsDeviceEGL::TickSource(uint64_t t, uint64_t last) {
    // The base class works out the result before the engine lock is taken, and that value is
    // returned even when the context cannot be bound.
    const uint64_t result = GraphicsDeviceImpl::TickSource(t, last);
    if (!context_) return result;
    MutexLocker<GraphicsContextImpl> lock(context_.get());
    GLContextBinding binding(context_.get());
    if (binding.ok()) context_->TickSource();
    return result;
}

void GraphicsDeviceEGL::HandleFilter() {
    if (!context_) return;
    // Only the engine lock is taken here; no context is bound at this level.
    MutexLocker<GraphicsContextImpl> lock(context_.get());
    context_->HandleFilters();
}

void GraphicsDeviceEGL::OutputFrame(uint64_t pts, unsigned count) {
    if (!available()) return;
    MutexLocker<GraphicsContextImpl> lock(context_.get());
    // One binding for the whole step: the scenes and outputs inside share it instead of making the
    // context current once each.
    GLContextBinding binding(context_.get());
    // The device's own render thread serves the outputs of every thread, while any other caller is
    // limited to the calling thread's scope.
    const OutputScope scope = OnOwnRenderThread() ? OutputScope::kEveryThread : OutputScope::kCallingThread;
    context_->DrawSceneOutput(scope);
    // Scenes are drawn first so that outputs see the new picture. A count of 0 draws without
    // output; a count of 2 makes one DoOutput call that carries the 2.
    if (count != 0) context_->DoOutput(pts, static_cast<int>(count), scope);
}

void GraphicsDeviceEGL::DrawDisplay() {
    if (!available()) return;
    MutexLocker<GraphicsContextImpl> lock(context_.get());
    GLContextBinding binding(context_.get());
    context_->DrawViews();
}

void GraphicsDeviceEGL::HandleTask(TaskFunction fn, void* arg) {
    if (!available() || !fn) return;
    MutexLocker<GraphicsContextImpl> lock(context_.get());
    GLContextBinding binding(context_.get());
    // The task runs synchronously, with the engine lock held and the context current, so arg need
    // only live until this returns. If binding fails, fn is not called and the caller is not told.
    if (binding.ok()) fn(arg);
}
