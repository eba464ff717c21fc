#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace embedder {

// One immutable picture: height rows of width BGRA pixels (bytes B, G, R, A), top row first, rows stride
// bytes apart (stride >= width * 4).
struct PixelBuffer {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> bytes;
};

// A texture fed from pixel buffers; the texture plug-in implements it. copyPixelBuffer is called on the GUI
// thread after a frame was marked available, and answers the newest picture (or null before the first one).
// It must be quick: hand out a reference, never copy pixels or wait for the producer.
class PixelBufferTexture {
  public:
    virtual ~PixelBufferTexture() = default;
    virtual std::shared_ptr<const PixelBuffer> copyPixelBuffer() = 0;
};

}  // namespace embedder
