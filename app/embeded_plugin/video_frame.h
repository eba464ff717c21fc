#pragma once

#include <cstddef>
#include <cstdint>

#include "embeded_plugin/frame_textures.h"

namespace cutloom {

// One decoded video picture as media core textures: pixel format 1 (RGBA, one texture) or 2 (YUV420P: the
// luma plane in slot 0, the half-size U and V planes in slots 1 and 2). The caller sets the textures on its
// item and then destroys the frame (see FrameTextures). Move-only.
class VideoFrame {
  public:
    VideoFrame(std::int32_t pixelFormat, FrameTextures textures)
        : pixelFormat_(pixelFormat), textures_(std::move(textures)) {}

    std::int32_t pixelFormat() const { return pixelFormat_; }
    const nimbic::GsTexture* texture(std::size_t slot) const { return textures_.texture(slot); }
    std::size_t textureCount() const { return textures_.count(); }
    void destroy() { textures_.destroy(); }

  private:
    std::int32_t pixelFormat_;
    FrameTextures textures_;
};

}  // namespace cutloom
