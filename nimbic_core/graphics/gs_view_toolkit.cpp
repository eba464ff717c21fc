#include "graphics/gs_view_toolkit.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_texture.h"
#include "graphics/graphics_view.h"
#include "graphics/gs_context_default.h"
#include "graphics/gs_deferred_release.h"
#include "graphics/gs_device.h"
#include "graphics/mutex.h"
#include "graphics/mutex_locker.h"

namespace {

// The hook lock and the hook it guards; made when the library is loaded and kept for the process.
Mutex& g_hook_mutex = *new Mutex();
GsDrawFunction g_hook = nullptr;  // guarded by g_hook_mutex

}  // namespace

GsViewToolkit::GsViewToolkit(uint32_t width, uint32_t height, GsPresentCallback present, void* user)
    : GsViewImpl(GsWindowInfo{}, width, height), present_(present), user_(user) {}

// Detached first: no display step may reach the view once its destruction has begun.
GsViewToolkit::~GsViewToolkit() {
    Detach();
    conversion_.reset();
}

void GsViewToolkit::SetDrawFunction(GsDrawFunction hook) {
    MutexLocker<Mutex> lock(g_hook_mutex);
    g_hook = hook;
}

void GsViewToolkit::Draw() {
    AddRef();  // kept until the display step has ended
    {
        MutexLocker<Mutex> lock(g_hook_mutex);
        if (g_hook) {
            AddRef();  // the hook side owns this one
            g_hook(static_cast<GsViewToolkit*>(this));
        }
    }
    if (present_) Present();
    GsDeferredRelease::ReleaseAfterStep(this);
}

void GsViewToolkit::Present() {
    GraphicsDevice* device = GsDevice::EngineDevice(nullptr);
    GraphicsTexture* source = impl() ? impl()->frame_buffer_texture() : nullptr;
    if (!device || !source) return;
    const uint32_t sw = source->width();
    const uint32_t sh = source->height();
    if (!conversion_) {
        // Read back, so not sampled_only: R, G, B, A memory. (Into B, G, R, A memory, Mesa 22's llvmpipe
        // turns this nearest-sampled pass into a plain copy and the channels come back unswapped.)
        conversion_.reset(device->CreateView(InternalWindowInfo{}, sw, sh));
    } else if (conversion_->width() != sw || conversion_->height() != sh) {
        conversion_->Resize(sw, sh);
    }
    if (!conversion_) return;
    // The conversion view's render target draws without blending, so each picture replaces the last.
    if (conversion_->BindRenderTarget()) {
        if (GsContextDefault::BindShader("to_bgra")) {
            // Texel for pixel: the conversion samples nearest.
            if (source->BindShaderResourceExact(0)) {
                const gs_vec2 size{static_cast<float>(sw), static_cast<float>(sh)};
                GsContextDefault::DrawRect(gs_transform(size), size);
                source->ReleaseShaderResource();
            }
            GsContextDefault::UnbindShader();
        }
        conversion_->UnbindRenderTarget();
    }
    GraphicsTexture* bgra = conversion_->frame_buffer_texture();
    if (bgra && bgra->BindReadFrameBuffer()) {
        present_(user_, bgra->native_obj());
        bgra->ReleaseReadFrameBuffer();
    }
}
