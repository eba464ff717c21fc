/*
 * Draws each delivered texture over the whole of an off-screen view. Start creates the view before
 * the base class attaches, and Stop detaches before deleting it, so OnTexture never runs on a view
 * being built or torn down.
 */
#include "graphics/gs_output_tex_toolkit.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_view.h"
#include "graphics/gs_context_default.h"
#include "graphics/gs_device.h"
#include "graphics/gs_texture_binder.h"

GsOutputTexToolkit::GsOutputTexToolkit(GsScene* scene, void* surface, uint32_t width, uint32_t height)
    : GsOutputTex(scene, width, height, GsTexture::FORMAT_RGBA),
      surface_(surface),
      width_(width),
      height_(height) {}

// Stopped first, so no delivery reaches the view or OnTexture while the object goes.
GsOutputTexToolkit::~GsOutputTexToolkit() {
    Stop();
}

bool GsOutputTexToolkit::Start() {
    GraphicsDevice* engine = GsDevice::EngineDevice(nullptr);
    // A view left from an earlier Start is kept, so calling Start twice does not replace it.
    if (!view_ && engine) view_.reset(engine->CreateView(InternalWindowInfo{}, width_, height_));
    if (!view_) return false;
    return GsOutputTex::Start();
}

void GsOutputTexToolkit::Stop() {
    GsOutputTex::Stop();
    view_.reset();
}

void GsOutputTexToolkit::OnTexture(GsTexture* texture, uint64_t pts) {
    GraphicsDevice* engine = GsDevice::EngineDevice(nullptr);
    if (!texture || !engine || !engine->gs_context() || !view_) return;
    if (!view_->BindRenderTarget()) return;
    // The integer division drops the remainder: a pts of 1999 becomes 1, and 5000000 becomes 5000.
    view_->SetPresentationTime(static_cast<int64_t>(pts / 1000));
    if (GsContextDefault::BindShader("rgba")) {
        GsContextDefault::SetViewport(0, 0, width_, height_);
        {
            // The inner scope ends the binder's life right after the draw, while the program is
            // still bound.
            GsTextureBinder binder(texture);
            const gs_vec2 size{static_cast<float>(width_), static_cast<float>(height_)};
            GsContextDefault::DrawRect(gs_transform(size), size);
        }
        GsContextDefault::UnbindShader();
    }
    // Reached also when the program does not bind, so a successful BindRenderTarget is matched in
    // both cases.
    view_->UnbindRenderTarget();
}
