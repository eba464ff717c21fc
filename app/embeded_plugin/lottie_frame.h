#pragma once

#include <cstddef>

#include "embeded_plugin/frame_textures.h"

namespace cutloom {

// One rendered Lottie frame: a texture in slot 0 whose bytes are premultiplied B, G, R, A (drawn with the
// program "bgra_crop"). The caller sets it on its item and then destroys the frame (see FrameTextures).
// Move-only.
class LottieFrame {
  public:
    explicit LottieFrame(FrameTextures textures) : textures_(std::move(textures)) {}

    const nimbic::GsTexture* texture(std::size_t slot) const { return textures_.texture(slot); }
    std::size_t textureCount() const { return textures_.count(); }
    void destroy() { textures_.destroy(); }

  private:
    FrameTextures textures_;
};

}  // namespace cutloom
