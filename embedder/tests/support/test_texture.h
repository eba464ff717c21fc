#pragma once

// A pixel-buffer texture as the texture plug-in makes one: the producer publishes immutable frames, the GUI
// thread takes the newest one.
#include <mutex>

#include "embedder/pixel_buffer.h"

namespace embedder::testing {

class TestTexture final : public PixelBufferTexture {
  public:
    void publish(std::shared_ptr<const PixelBuffer> frame) {
        std::lock_guard lock(mutex_);
        newest_ = std::move(frame);
    }
    std::shared_ptr<const PixelBuffer> copyPixelBuffer() override {
        std::lock_guard lock(mutex_);
        return newest_;
    }

  private:
    std::mutex mutex_;
    std::shared_ptr<const PixelBuffer> newest_;  // guarded by mutex_
};

// A width x height frame filled with one BGRA colour; the frame number goes into the first pixel's blue byte.
inline std::shared_ptr<const PixelBuffer> solidFrame(int width, int height, std::uint8_t number) {
    auto frame = std::make_shared<PixelBuffer>();
    frame->width = width;
    frame->height = height;
    frame->stride = width * 4 + 16;
    frame->bytes.assign(static_cast<std::size_t>(frame->stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = frame->bytes.data() + y * frame->stride + x * 4;
            pixel[0] = number;
            pixel[1] = 0x40;
            pixel[2] = 0x80;
            pixel[3] = 0xff;
        }
    }
    return frame;
}

}  // namespace embedder::testing
