#pragma once

#include <cstdint>

#include "graphics/graphics_format.h"

// A picture in main memory: up to four planes in one owned heap block (size rounded with AlignSize), a row
// stride per plane, a format, a width and a height. Movable, not copyable. Either empty (plane 0 null,
// strides 0, format 0) or laid out as its format says.
class GraphicsFrame {
  public:
    static constexpr int kMaxPlanes = 4;

    GraphicsFrame() = default;
    // Allocates and lays out a block; pixels are not initialised. An unknown format or a failed
    // allocation leaves the frame empty.
    GraphicsFrame(GraphicsFormatInternal format, uint32_t width, uint32_t height);
    // Allocates as above, then Copy()s the given planes.
    GraphicsFrame(const uint8_t* const* planes, const uint32_t* strides, GraphicsFormatInternal format,
                  uint32_t width, uint32_t height);
    GraphicsFrame(GraphicsFrame&& other) noexcept;
    GraphicsFrame& operator=(GraphicsFrame&& other) noexcept;
    ~GraphicsFrame();

    GraphicsFrame(const GraphicsFrame&) = delete;
    GraphicsFrame& operator=(const GraphicsFrame&) = delete;

    // Copies plane 0 of the single-plane formats (1 to 5): up to `height` rows, row i from
    // planes[0] + i x strides[0], each row this frame's stride 0 long (shorter when the source stride is).
    // Multi-plane formats are not copied; nothing happens on an empty frame.
    void Copy(const uint8_t* const* planes, const uint32_t* strides, GraphicsFormatInternal format,
              uint32_t width, uint32_t height);

    bool empty() const { return planes_[0] == nullptr; }
    uint8_t* plane(int i) { return planes_[i]; }
    const uint8_t* plane(int i) const { return planes_[i]; }
    uint32_t stride(int i) const { return strides_[i]; }
    GraphicsFormatInternal format() const { return format_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // Bytes allocated for the block (0 when empty).
    uint64_t size() const { return size_; }

    void swap(GraphicsFrame& other) noexcept;

  private:
    void Free();

    uint8_t* planes_[kMaxPlanes] = {};
    uint32_t strides_[kMaxPlanes] = {};
    GraphicsFormatInternal format_ = GRAPHICS_FORMAT_NONE;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint64_t size_ = 0;
};
