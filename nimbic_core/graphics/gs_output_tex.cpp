/*
 * Passes textures from an engine output to a virtual OnTexture, each wrapped for the length of one
 * call. The constructor holds the scene and creates the engine output, Start attaches an adapter
 * that forwards deliveries, and Stop detaches it before freeing it. The output format is fixed at
 * construction and translated to the engine's numbering when the adapter is made.
 */
#include "graphics/gs_output_tex.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_output_texture.h"
#include "graphics/gs_device.h"
#include "graphics/gs_scene.h"
#include "graphics/logger.h"

// Wraps the engine texture for one delivery and calls the output's virtual OnTexture.
class GsOnOutputTex : public GraphicsOutputTexture::TextureOutputCallback {
  public:
    GsOnOutputTex(GsOutputTex* output, int format)
        : TextureOutputCallback(static_cast<GraphicsOutputTexture::OutputTextureFormat>(format)),
          output_(output) {}

    void OnOutputTexture(GraphicsTexture* texture, uint64_t pts) override {
        // The wrapper lives on the stack and does not own the engine texture, so OnTexture must
        // not keep the pointer it is given.
        GsTexture borrowed(texture);
        output_->OnTexture(&borrowed, pts);
    }

  private:
    GsOutputTex* const output_;
};

GsOutputTex::GsOutputTex(GsScene* scene, uint32_t width, uint32_t height, GsDevice* device)
    : GsOutputTex(scene, width, height, GsTexture::FORMAT_RGBA, device) {}

GsOutputTex::GsOutputTex(GsScene* scene, uint32_t width, uint32_t height, GsTexture::Format format,
                         GsDevice* device)
    : scene_(scene), format_(format) {
    HoldScene(scene_);
    if (GraphicsDevice* engine = GsDevice::EngineDevice(device))
        engine_output_.reset(engine->CreateOutputTexture(scene_ ? scene_->impl() : nullptr, width, height));
}

GsOutputTex::~GsOutputTex() {
    // Torn down from the source of deliveries outwards: detach, delete the engine output, let go
    // of the scene it was created on, and free the adapter last.
    if (engine_output_) engine_output_->Detach();
    engine_output_.reset();
    DropScene(scene_);
    adapter_.reset();
    Logger::default_logger()->Debug("~GsOutputTex END");
}

int GsOutputTex::TextureFormatToOutputFormat(int32_t format) {
    switch (format) {
        case GsTexture::FORMAT_BGRA:
            return 2;
        case GsTexture::FORMAT_R8:
            return 3;
        case GsTexture::FORMAT_RG8:
            return 4;
        case GsTexture::FORMAT_NV12:
            return 5;
        // FORMAT_RGBA lands here too, so an unknown format is treated as RGBA instead of being
        // refused.
        default:
            return 1;
    }
}

bool GsOutputTex::Start() {
    if (!adapter_) adapter_ = std::make_unique<GsOnOutputTex>(this, TextureFormatToOutputFormat(format_));
    // The result is true even without an engine output, so it does not promise that deliveries
    // will come.
    if (engine_output_) engine_output_->Attach(adapter_.get());
    return true;
}

void GsOutputTex::Stop() {
    if (engine_output_) engine_output_->Detach();
    adapter_.reset();
}

void GsOutputTex::OnTexture(GsTexture*, uint64_t pts) {
    Logger::default_logger()->Debug("Output texture: %lld", static_cast<long long>(pts));
}
