#include "graphics/yuv_from_bgra.h"

#include <cmath>
#include <cstddef>

namespace {

// Fixed point: weights and offsets in 1/65536 of a byte, so that the loops are integer arithmetic the
// compiler turns into vector code; the result differs from the float conversion by rounding only.
constexpr int kShift = 16;

// One row of the colour matrix on the byte scale: weights of B, G, R bytes (of sums of `samples` bytes)
// and the offset, including half a step so that the shift rounds to nearest.
struct FixedRow {
    int32_t b;
    int32_t g;
    int32_t r;
    int32_t offset;
};

FixedRow ToFixedRow(const float* row, int samples) {
    const float scale = static_cast<float>(1 << kShift) / static_cast<float>(samples);
    return {static_cast<int32_t>(std::lround(row[2] * scale)),
            static_cast<int32_t>(std::lround(row[1] * scale)),
            static_cast<int32_t>(std::lround(row[0] * scale)),
            static_cast<int32_t>(std::lround(row[3] * 255.0f * (1 << kShift))) + (1 << (kShift - 1))};
}

// Clamped like a render target's unsigned normalised store.
inline uint8_t ToByte(int32_t fixed) {
    const int32_t value = fixed >> kShift;
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

void LumaRow(const uint8_t* __restrict src, unsigned width, const FixedRow k, uint8_t* __restrict dst) {
    for (unsigned x = 0; x < width; ++x) {
        const uint8_t* p = src + size_t{x} * 4;
        dst[x] = ToByte(k.b * p[0] + k.g * p[1] + k.r * p[2] + k.offset);
    }
}

// Two source rows (either order) give one chroma row from the sums of each 2 x 2 block.
void ChromaRow(const uint8_t* __restrict row0, const uint8_t* __restrict row1, unsigned width,
               const FixedRow ku, const FixedRow kv, uint8_t* __restrict u, uint8_t* __restrict v,
               unsigned step) {
    for (unsigned x = 0; x + 1 < width; x += 2) {
        const uint8_t* a = row0 + size_t{x} * 4;
        const uint8_t* c = row1 + size_t{x} * 4;
        const int32_t b = a[0] + a[4] + c[0] + c[4];
        const int32_t g = a[1] + a[5] + c[1] + c[5];
        const int32_t r = a[2] + a[6] + c[2] + c[6];
        const size_t at = size_t{x / 2} * step;
        u[at] = ToByte(ku.b * b + ku.g * g + ku.r * r + ku.offset);
        v[at] = ToByte(kv.b * b + kv.g * g + kv.r * r + kv.offset);
    }
}

}  // namespace

void YuvFromBgra(const uint8_t* bgra, unsigned width, unsigned height, const float color_vectors[12],
                 const YuvPlanes& out) {
    YuvFromBgraRows(bgra, width, height, color_vectors, out, 0, height);
}

void YuvFromBgraRows(const uint8_t* bgra, unsigned width, unsigned height, const float color_vectors[12],
                     const YuvPlanes& out, unsigned first_row, unsigned end_row) {
    // Weights act on bytes (0..255 is 0..1 of the matrix), the chroma ones on sums of four bytes.
    const FixedRow ky = ToFixedRow(color_vectors, 1);
    const FixedRow ku = ToFixedRow(color_vectors + 4, 4);
    const FixedRow kv = ToFixedRow(color_vectors + 8, 4);
    const size_t row_bytes = size_t{width} * 4;
    if (end_row > height) end_row = height;
    // Output row n (top first) is source row height - 1 - n (bottom first).
    auto source_row = [&](unsigned n) { return bgra + size_t{height - 1 - n} * row_bytes; };
    for (unsigned n = first_row; n < end_row; ++n)
        LumaRow(source_row(n), width, ky, out.y + size_t{n} * out.y_stride);
    for (unsigned n = first_row; n + 1 < end_row; n += 2) {
        ChromaRow(source_row(n), source_row(n + 1), width, ku, kv, out.u + size_t{n / 2} * out.u_stride,
                  out.v + size_t{n / 2} * out.v_stride, out.chroma_step);
    }
}
