#pragma once

#include <cstdint>
#include <memory>

#include "graphics/gs_texture.h"

class GraphicsOutputTexture;
class GsDevice;
class GsOnOutputTex;
class GsScene;

// Hands a scene's rendered picture as a GPU texture to OnTexture once per output step with a non-zero
// count, while started. Holds its scene like a raw output does. Deliveries run on the output-step thread
// under the engine lock.
class GsOutputTex {
  public:
    GsOutputTex(GsScene* scene, uint32_t width, uint32_t height, GsDevice* device = nullptr);
    GsOutputTex(GsScene* scene, uint32_t width, uint32_t height, GsTexture::Format format,
                GsDevice* device = nullptr);
    // Stops first, then deletes the engine output and lets go of the scene; logs "~GsOutputTex END".
    virtual ~GsOutputTex();

    GsOutputTex(const GsOutputTex&) = delete;
    GsOutputTex& operator=(const GsOutputTex&) = delete;

    // GsTexture::Format 1 -> 2, 2 -> 3, 3 -> 4, 5 -> 5, any other -> 1.
    static int TextureFormatToOutputFormat(int32_t format);

    virtual bool Start();
    virtual void Stop();
    // Logs "Output texture: %lld" at Debug level.
    virtual void OnTexture(GsTexture* texture, uint64_t pts);
    GraphicsOutputTexture* impl() const { return engine_output_.get(); }

  private:
    std::unique_ptr<GraphicsOutputTexture> engine_output_;
    GsScene* scene_ = nullptr;  // one counted reference
    const GsTexture::Format format_;
    std::unique_ptr<GsOnOutputTex> adapter_;  // present once started until stopped
};
