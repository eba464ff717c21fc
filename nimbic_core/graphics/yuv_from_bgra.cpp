#include "graphics/yuv_from_bgra.h"

#include <cmath>
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CUTLOOM_YUV_AVX2 1
#endif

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

// Pixels [x0, width) of one row.
void LumaRow(const uint8_t* __restrict src, unsigned x0, unsigned width, const FixedRow k,
             uint8_t* __restrict dst) {
    for (unsigned x = x0; x < width; ++x) {
        const uint8_t* p = src + size_t{x} * 4;
        dst[x] = ToByte(k.b * p[0] + k.g * p[1] + k.r * p[2] + k.offset);
    }
}

// Two source rows (either order) give one chroma row from the sums of each 2 x 2 block; pixels [x0, width),
// x0 even.
void ChromaRow(const uint8_t* __restrict row0, const uint8_t* __restrict row1, unsigned x0, unsigned width,
               const FixedRow ku, const FixedRow kv, uint8_t* __restrict u, uint8_t* __restrict v,
               unsigned step) {
    for (unsigned x = x0; x + 1 < width; x += 2) {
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

#ifdef CUTLOOM_YUV_AVX2

// The same arithmetic eight pixels at a time: each 32-bit lane holds one pixel's B, G, R, A bytes; products
// and sums are the portable loops' 32-bit ones, so the bytes come out identical. Built for AVX2 here only and
// taken when the processor has it.
#define AVX2_FN __attribute__((target("avx2")))

AVX2_FN inline __m256i Weighted(__m256i b, __m256i g, __m256i r, const FixedRow& k) {
    const __m256i bg = _mm256_add_epi32(_mm256_mullo_epi32(b, _mm256_set1_epi32(k.b)),
                                        _mm256_mullo_epi32(g, _mm256_set1_epi32(k.g)));
    const __m256i ro =
        _mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_set1_epi32(k.r)), _mm256_set1_epi32(k.offset));
    return _mm256_srai_epi32(_mm256_add_epi32(bg, ro), kShift);
}

AVX2_FN inline __m256i Channel(__m256i pixels, int shift) {
    return _mm256_and_si256(_mm256_srli_epi32(pixels, shift), _mm256_set1_epi32(0xFF));
}

AVX2_FN inline __m256i LumaOf8(const uint8_t* src, const FixedRow& k) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    return Weighted(Channel(p, 0), Channel(p, 8), Channel(p, 16), k);
}

// Returns the first pixel left to the portable loop.
AVX2_FN unsigned LumaRowAvx2(const uint8_t* __restrict src, unsigned width, const FixedRow k,
                             uint8_t* __restrict dst) {
    // packs/packus interleave the four results by 128-bit lane; this puts their 4-pixel groups back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    unsigned x = 0;
    for (; x + 32 <= width; x += 32) {
        const uint8_t* p = src + size_t{x} * 4;
        const __m256i words01 = _mm256_packs_epi32(LumaOf8(p, k), LumaOf8(p + 32, k));
        const __m256i words23 = _mm256_packs_epi32(LumaOf8(p + 64, k), LumaOf8(p + 96, k));
        // The saturating packs clamp to 0..255 as ToByte does.
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words01, words23), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), bytes);
    }
    return x;
}

// Sums of one channel over the 2 x 2 blocks of 16 pixels in two rows; blocks in the order 0 1 4 5 2 3 6 7
// (hadd works within 128-bit lanes).
AVX2_FN inline __m256i BlockSums(__m256i a0, __m256i a1, __m256i c0, __m256i c1, int shift) {
    return _mm256_hadd_epi32(_mm256_add_epi32(Channel(a0, shift), Channel(c0, shift)),
                             _mm256_add_epi32(Channel(a1, shift), Channel(c1, shift)));
}

// Returns the first pixel left to the portable loop. Writes NV12 pairs (step 2, V one byte after U) or
// separate planes (step 1); other layouts are left whole to the portable loop.
AVX2_FN unsigned ChromaRowAvx2(const uint8_t* __restrict row0, const uint8_t* __restrict row1, unsigned width,
                               const FixedRow ku, const FixedRow kv, uint8_t* u, uint8_t* v, unsigned step) {
    const bool pairs = step == 2 && v == u + 1;
    if (!pairs && step != 1) return 0;
    unsigned x = 0;
    for (; x + 16 <= width; x += 16) {
        const auto* p0 = reinterpret_cast<const __m256i*>(row0 + size_t{x} * 4);
        const auto* p1 = reinterpret_cast<const __m256i*>(row1 + size_t{x} * 4);
        const __m256i a0 = _mm256_loadu_si256(p0);
        const __m256i a1 = _mm256_loadu_si256(p0 + 1);
        const __m256i c0 = _mm256_loadu_si256(p1);
        const __m256i c1 = _mm256_loadu_si256(p1 + 1);
        const __m256i b = BlockSums(a0, a1, c0, c1, 0);
        const __m256i g = BlockSums(a0, a1, c0, c1, 8);
        const __m256i r = BlockSums(a0, a1, c0, c1, 16);
        // Blocks back in order (64-bit pairs 0 2 1 3), then U0..3 V0..3 | U4..7 V4..7 as 16-bit words.
        const __m256i us = _mm256_permute4x64_epi64(Weighted(b, g, r, ku), 0xD8);
        const __m256i vs = _mm256_permute4x64_epi64(Weighted(b, g, r, kv), 0xD8);
        const __m256i words = _mm256_packs_epi32(us, vs);
        const __m128i low = _mm256_castsi256_si128(words);
        const __m128i high = _mm256_extracti128_si256(words, 1);
        const __m128i u8 = _mm_unpacklo_epi64(low, high);  // U0..7
        const __m128i v8 = _mm_unpackhi_epi64(low, high);  // V0..7
        if (pairs) {
            const __m128i bytes = _mm_packus_epi16(_mm_unpacklo_epi16(u8, v8), _mm_unpackhi_epi16(u8, v8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x), bytes);
        } else {
            const __m128i bytes = _mm_packus_epi16(u8, v8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), bytes);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm_srli_si128(bytes, 8));
        }
    }
    return x;
}

#undef AVX2_FN
#endif

}  // namespace

bool YuvCodeAvailable(YuvCode code) {
    if (code == YuvCode::kPortable) return true;
#ifdef CUTLOOM_YUV_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

void YuvFromBgra(const uint8_t* bgra, unsigned width, unsigned height, const float color_vectors[12],
                 const YuvPlanes& out) {
    YuvFromBgraRows(bgra, width, height, color_vectors, out, 0, height);
}

void YuvFromBgraRows(const uint8_t* bgra, unsigned width, unsigned height, const float color_vectors[12],
                     const YuvPlanes& out, unsigned first_row, unsigned end_row) {
    static const YuvCode best = YuvCodeAvailable(YuvCode::kAvx2) ? YuvCode::kAvx2 : YuvCode::kPortable;
    YuvFromBgraRowsWith(best, bgra, width, height, color_vectors, out, first_row, end_row);
}

void YuvFromBgraBand(const uint8_t* band, unsigned width, unsigned height, const float color_vectors[12],
                     const YuvPlanes& out, unsigned first_row, unsigned end_row) {
    if (end_row > height) end_row = height;
    if (end_row <= first_row) return;
    // The band is a picture of its own rows: its output row m is the picture's row first_row + m, and the
    // chroma rows start at first_row / 2 (first_row is even).
    const YuvPlanes shifted{out.y + size_t{first_row} * out.y_stride,
                            out.y_stride,
                            out.u + size_t{first_row / 2} * out.u_stride,
                            out.u_stride,
                            out.v + size_t{first_row / 2} * out.v_stride,
                            out.v_stride,
                            out.chroma_step};
    const unsigned rows = end_row - first_row;
    YuvFromBgraRows(band, width, rows, color_vectors, shifted, 0, rows);
}

void YuvFromBgraRowsWith(YuvCode code, const uint8_t* bgra, unsigned width, unsigned height,
                         const float color_vectors[12], const YuvPlanes& out, unsigned first_row,
                         unsigned end_row) {
    // Weights act on bytes (0..255 is 0..1 of the matrix), the chroma ones on sums of four bytes.
    const FixedRow ky = ToFixedRow(color_vectors, 1);
    const FixedRow ku = ToFixedRow(color_vectors + 4, 4);
    const FixedRow kv = ToFixedRow(color_vectors + 8, 4);
    const size_t row_bytes = size_t{width} * 4;
    if (end_row > height) end_row = height;
    const bool vector = code == YuvCode::kAvx2 && YuvCodeAvailable(YuvCode::kAvx2);
    static_cast<void>(vector);
    // Output row n (top first) is source row height - 1 - n (bottom first).
    auto source_row = [&](unsigned n) { return bgra + size_t{height - 1 - n} * row_bytes; };
    auto luma_row = [&](unsigned n) {
        const uint8_t* src = source_row(n);
        uint8_t* dst = out.y + size_t{n} * out.y_stride;
        unsigned x0 = 0;
#ifdef CUTLOOM_YUV_AVX2
        if (vector) x0 = LumaRowAvx2(src, width, ky, dst);
#endif
        LumaRow(src, x0, width, ky, dst);
    };
    // Row pair by row pair, so that the chroma reads the two rows while the luma has left them in the cache.
    unsigned n = first_row;
    for (; n + 1 < end_row; n += 2) {
        luma_row(n);
        luma_row(n + 1);
        const uint8_t* row0 = source_row(n);
        const uint8_t* row1 = source_row(n + 1);
        uint8_t* u = out.u + size_t{n / 2} * out.u_stride;
        uint8_t* v = out.v + size_t{n / 2} * out.v_stride;
        unsigned x0 = 0;
#ifdef CUTLOOM_YUV_AVX2
        if (vector) x0 = ChromaRowAvx2(row0, row1, width, ku, kv, u, v, out.chroma_step);
#endif
        ChromaRow(row0, row1, x0, width, ku, kv, u, v, out.chroma_step);
    }
    if (n < end_row) luma_row(n);
}
