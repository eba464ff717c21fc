/*
 * Works out where each plane lies inside one heap block, allocates the block and copies
 * single-plane pixels into it. Plane 0 points at the block's start, so it is both the pointer to
 * free and the mark of a non-empty frame. The constructor sets members only after the allocation
 * has succeeded, and moves swap whole frames, so each block keeps one owner.
 */
#include "graphics/graphics_frame.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "graphics/util_math.h"

namespace {

struct Layout {
    uint32_t strides[GraphicsFrame::kMaxPlanes] = {};
    uint64_t offsets[GraphicsFrame::kMaxPlanes] = {};
    int planes = 0;
    uint64_t bytes = 0;
};

// Offsets count bytes from the block's start, and *out is written only on success. I420 at 5 x 3
// has 3 x 2 chroma planes: offsets 0, 15 and 21, 27 bytes in all.
bool LayoutFor(GraphicsFormatInternal format, uint32_t w, uint32_t h, Layout* out) {
    const uint64_t wh = uint64_t{w} * h;
    // Halves rounding up; unlike (w + 1) / 2, this cannot wrap at the largest 32-bit width.
    const uint32_t cw = w / 2 + w % 2;
    const uint32_t ch = h / 2 + h % 2;
    Layout l;
    switch (format) {
        case GRAPHICS_FORMAT_RGBA:
        case GRAPHICS_FORMAT_BGRA:
            l.planes = 1, l.strides[0] = 4 * w, l.bytes = 4 * wh;
            break;
        case GRAPHICS_FORMAT_R8:
            l.planes = 1, l.strides[0] = w, l.bytes = wh;
            break;
        case GRAPHICS_FORMAT_RG8:
            l.planes = 1, l.strides[0] = 2 * w, l.bytes = 2 * wh;
            break;
        case GRAPHICS_FORMAT_RGBA16:
            l.planes = 1, l.strides[0] = 8 * w, l.bytes = 8 * wh;
            break;
        // Chroma planes are ceil(w/2) x ceil(h/2) samples: at odd sizes the last column and row of the
        // picture still have theirs.
        case GRAPHICS_FORMAT_NV12:
        case GRAPHICS_FORMAT_NV12_2:
            // A chroma pair takes two bytes, so at width 5 the chroma stride is 6, wider than the
            // luma stride of 5.
            l.planes = 2, l.strides[0] = w, l.strides[1] = 2 * cw, l.offsets[1] = wh;
            l.bytes = wh + uint64_t{2} * cw * ch;
            break;
        case GRAPHICS_FORMAT_I420:
            l.planes = 3, l.strides[0] = w, l.strides[1] = cw, l.strides[2] = cw;
            l.offsets[1] = wh, l.offsets[2] = wh + uint64_t{cw} * ch, l.bytes = wh + uint64_t{2} * cw * ch;
            break;
        default:
            return false;
    }
    *out = l;
    return true;
}

}  // namespace

GraphicsFrame::GraphicsFrame(GraphicsFormatInternal format, uint32_t width, uint32_t height) {
    Layout layout;
    if (!LayoutFor(format, width, height, &layout)) return;
    const uint64_t size = AlignSize(layout.bytes);
    // new[] returns a non-null pointer even for zero bytes, which would make the frame look
    // filled.
    if (size == 0) return;
    auto* block = new (std::nothrow) uint8_t[size];
    if (!block) return;
    for (int i = 0; i < layout.planes; ++i) {
        planes_[i] = block + layout.offsets[i];
        strides_[i] = layout.strides[i];
    }
    format_ = format;
    width_ = width;
    height_ = height;
    size_ = size;
}

GraphicsFrame::GraphicsFrame(const uint8_t* const* planes, const uint32_t* strides,
                             GraphicsFormatInternal format, uint32_t width, uint32_t height)
    : GraphicsFrame(format, width, height) {
    // If the delegated constructor left the frame empty, Copy returns at once.
    Copy(planes, strides, format, width, height);
}

GraphicsFrame::GraphicsFrame(GraphicsFrame&& other) noexcept {
    // The members start out empty by their default initialisers, so the swap leaves the source
    // empty.
    swap(other);
}

GraphicsFrame& GraphicsFrame::operator=(GraphicsFrame&& other) noexcept {
    // The block held until now passes to the source and is freed when that is destroyed.
    if (this != &other) swap(other);
    return *this;
}

GraphicsFrame::~GraphicsFrame() {
    Free();
}

void GraphicsFrame::Free() {
    // The other planes point into this same block and must not be freed on their own; deleting
    // null does nothing.
    delete[] planes_[0];
    for (int i = 0; i < kMaxPlanes; ++i) {
        planes_[i] = nullptr;
        strides_[i] = 0;
    }
    format_ = GRAPHICS_FORMAT_NONE;
    size_ = 0;
}

void GraphicsFrame::swap(GraphicsFrame& other) noexcept {
    std::swap(planes_, other.planes_);
    std::swap(strides_, other.strides_);
    std::swap(format_, other.format_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(size_, other.size_);
}

void GraphicsFrame::Copy(const uint8_t* const* planes, const uint32_t* strides, GraphicsFormatInternal,
                         uint32_t, uint32_t height) {
    if (empty() || !planes || !strides || !planes[0]) return;
    switch (format_) {
        case GRAPHICS_FORMAT_RGBA:
        case GRAPHICS_FORMAT_BGRA:
        case GRAPHICS_FORMAT_R8:
        case GRAPHICS_FORMAT_RG8:
        case GRAPHICS_FORMAT_RGBA16:
            break;
        default:
            return;
    }
    // Never past this frame's rows, nor past a source row that is shorter than ours.
    const uint32_t rows = std::min(height, height_);
    // With our stride at 400, a source stride of 512 copies 400 bytes and skips the padding; one
    // of 256 copies 256 and leaves the rest of our row untouched.
    const uint32_t row_bytes = std::min(strides_[0], strides[0]);
    for (uint32_t i = 0; i < rows; ++i) {
        memcpy(planes_[0] + uint64_t{i} * strides_[0], planes[0] + uint64_t{i} * strides[0], row_bytes);
    }
}
