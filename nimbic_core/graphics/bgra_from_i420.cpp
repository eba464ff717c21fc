#include "graphics/bgra_from_i420.h"

#include <algorithm>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CUTLOOM_I420_AVX2 1
#endif

// Built with -ffp-contract=off (CMakeLists): every product and sum below must round on its own, as the
// rasteriser's shader code does.

namespace {

// The program's constants: (texel * 255 - offset) / range, then the BT.709 rows.
constexpr float kLumaOffset = 16.0f, kLumaRange = 219.0f;
constexpr float kChromaOffset = 128.0f, kChromaRange = 224.0f;
constexpr float kRedV = 1.5748f, kGreenU = 0.187324f, kGreenV = 0.468124f, kBlueU = 1.8556f;

// A byte read from an 8-bit normalised texture, then the program's normalisation.
float Normalised(int byte, float offset, float range) {
    const float texel = static_cast<float>(byte) * (1.0f / 255.0f);
    return (texel * 255.0f - offset) / range;
}

// A colour channel clamped to 0 .. 1 and stored into a normalised byte: scaled, rounded to nearest even
// (adding and taking away 2^23 leaves no fraction, rounded as the processor rounds by default: to nearest
// even). The channels here are always finite.
inline uint8_t StoredByte(float channel) {
    constexpr float kNoFraction = 8388608.0f;
    const float clamped = channel < 0.0f ? 0.0f : channel > 1.0f ? 1.0f : channel;
    return static_cast<uint8_t>((clamped * 255.0f + kNoFraction) - kNoFraction);
}

// The bilinear filter's step on bytes, a + ((b - a) * w + 128) >> 8, for the two weights that a quarter-texel
// placement gives: w = 64 is (d + 2) >> 2 and w = 192 is (3d + 2) >> 2 (d = b - a; both sides are a
// multiple of 64 before the shift).
inline int LerpQuarter(int a, int b) {
    return a + ((b - a + 2) >> 2);
}
inline int LerpThreeQuarters(int a, int b) {
    return a + ((3 * (b - a) + 2) >> 2);
}

// One chroma row filtered across to the target's width, texels [k0, k_end): pixel x lies a quarter texel
// after the centre of texel x/2 - 1 (x even, weight 3/4 on the next) or of texel x/2 (x odd, 1/4 on the
// next); edges clamp.
void AcrossRowPortable(const uint8_t* row, unsigned chroma_width, unsigned k0, unsigned k_end, int16_t* out) {
    const unsigned last = chroma_width - 1;
    for (unsigned k = k0; k < k_end; ++k) {
        const int here = row[k];
        out[2 * k] = static_cast<int16_t>(LerpThreeQuarters(row[k == 0 ? 0 : k - 1], here));
        out[2 * k + 1] = static_cast<int16_t>(LerpQuarter(here, row[std::min(k + 1, last)]));
    }
}

// Pixels [x0, width) of one target row from its luma and the two chroma rows filtered across (weight w of
// the second: 64 or 192).
void PixelsPortable(const uint8_t* luma, const int16_t* u0, const int16_t* u1, const int16_t* v0,
                    const int16_t* v1, bool three_quarters, unsigned x0, unsigned width, uint8_t* out) {
    static const struct Tables {
        float y[256], red_v[256], green_u[256], green_v[256], blue_u[256];
        Tables() {
            for (int b = 0; b < 256; ++b) {
                y[b] = Normalised(b, kLumaOffset, kLumaRange);
                const float c = Normalised(b, kChromaOffset, kChromaRange);
                red_v[b] = kRedV * c;
                green_u[b] = kGreenU * c;
                green_v[b] = kGreenV * c;
                blue_u[b] = kBlueU * c;
            }
        }
    } t;
    for (unsigned x = x0; x < width; ++x) {
        const int u = three_quarters ? LerpThreeQuarters(u0[x], u1[x]) : LerpQuarter(u0[x], u1[x]);
        const int v = three_quarters ? LerpThreeQuarters(v0[x], v1[x]) : LerpQuarter(v0[x], v1[x]);
        const float y = t.y[luma[x]];
        uint8_t* pixel = out + size_t{x} * 4;
        pixel[0] = StoredByte(y + t.blue_u[u]);
        pixel[1] = StoredByte(y - t.green_u[u] - t.green_v[v]);
        pixel[2] = StoredByte(y + t.red_v[v]);
        pixel[3] = 255;
    }
}

#ifdef CUTLOOM_I420_AVX2

#define AVX2_FN __attribute__((target("avx2")))

// The same arithmetic eight pixels at a time, in single precision lanes: each product, quotient and sum is
// the correctly rounded one, as in the portable loop; the rounding conversion uses the processor's default
// (nearest even). Built for AVX2 here only and taken when the processor has it.
AVX2_FN inline __m256 NormalisedOf8(__m256i bytes, float offset, float range) {
    const __m256 texel = _mm256_mul_ps(_mm256_cvtepi32_ps(bytes), _mm256_set1_ps(1.0f / 255.0f));
    return _mm256_div_ps(_mm256_sub_ps(_mm256_mul_ps(texel, _mm256_set1_ps(255.0f)), _mm256_set1_ps(offset)),
                         _mm256_set1_ps(range));
}

AVX2_FN inline __m256i StoredOf8(__m256 channel) {
    const __m256 clamped = _mm256_min_ps(_mm256_max_ps(channel, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    return _mm256_cvtps_epi32(_mm256_mul_ps(clamped, _mm256_set1_ps(255.0f)));
}

// 16-bit lanes: a + ((b - a) + 2 >> 2) or a + (3 (b - a) + 2 >> 2).
AVX2_FN inline __m128i LerpOf8(__m128i a, __m128i b, bool three_quarters) {
    __m128i d = _mm_sub_epi16(b, a);
    if (three_quarters) d = _mm_add_epi16(d, _mm_add_epi16(d, d));
    return _mm_add_epi16(a, _mm_srai_epi16(_mm_add_epi16(d, _mm_set1_epi16(2)), 2));
}

// Returns the first pixel left to the portable loop.
AVX2_FN unsigned PixelsAvx2(const uint8_t* luma, const int16_t* u0, const int16_t* u1, const int16_t* v0,
                            const int16_t* v1, bool three_quarters, unsigned width, uint8_t* out) {
    unsigned x = 0;
    for (; x + 8 <= width; x += 8) {
        const auto load = [x](const int16_t* row) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        };
        const __m256i u8 = _mm256_cvtepi16_epi32(LerpOf8(load(u0), load(u1), three_quarters));
        const __m256i v8 = _mm256_cvtepi16_epi32(LerpOf8(load(v0), load(v1), three_quarters));
        const __m256i l8 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + x)));
        const __m256 y = NormalisedOf8(l8, kLumaOffset, kLumaRange);
        const __m256 u = NormalisedOf8(u8, kChromaOffset, kChromaRange);
        const __m256 v = NormalisedOf8(v8, kChromaOffset, kChromaRange);
        const __m256i b = StoredOf8(_mm256_add_ps(y, _mm256_mul_ps(_mm256_set1_ps(kBlueU), u)));
        const __m256i g = StoredOf8(_mm256_sub_ps(_mm256_sub_ps(y, _mm256_mul_ps(_mm256_set1_ps(kGreenU), u)),
                                                  _mm256_mul_ps(_mm256_set1_ps(kGreenV), v)));
        const __m256i r = StoredOf8(_mm256_add_ps(y, _mm256_mul_ps(_mm256_set1_ps(kRedV), v)));
        // Each 32-bit lane: B | G << 8 | R << 16 | 255 << 24 (the bytes are 0 .. 255 already).
        const __m256i bgra = _mm256_or_si256(
            _mm256_or_si256(b, _mm256_slli_epi32(g, 8)),
            _mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t{x} * 4), bgra);
    }
    return x;
}

AVX2_FN inline __m256i WidenedOf16(const uint8_t* bytes) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// Texels [1, k) of AcrossRowPortable, sixteen at a time; returns k, the first texel left to it.
AVX2_FN unsigned AcrossRowAvx2(const uint8_t* row, unsigned chroma_width, int16_t* out) {
    unsigned k = 1;
    for (; k + 17 <= chroma_width; k += 16) {
        const __m256i before = WidenedOf16(row + k - 1), here = WidenedOf16(row + k),
                      after = WidenedOf16(row + k + 1);
        const __m256i two = _mm256_set1_epi16(2);
        const __m256i d_even = _mm256_sub_epi16(here, before);
        const __m256i even = _mm256_add_epi16(
            before,
            _mm256_srai_epi16(
                _mm256_add_epi16(_mm256_add_epi16(d_even, _mm256_add_epi16(d_even, d_even)), two), 2));
        const __m256i odd = _mm256_add_epi16(
            here, _mm256_srai_epi16(_mm256_add_epi16(_mm256_sub_epi16(after, here), two), 2));
        // Interleaved x = 2k, 2k + 1; unpack works within 128-bit lanes, so the halves are put back in order.
        const __m256i low = _mm256_unpacklo_epi16(even, odd);
        const __m256i high = _mm256_unpackhi_epi16(even, odd);
        auto* to = reinterpret_cast<__m256i*>(out + 2 * size_t{k});
        _mm256_storeu_si256(to, _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(low, high, 0x31));
    }
    return k;
}

#undef AVX2_FN
#endif

bool HasAvx2() {
#ifdef CUTLOOM_I420_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

void AcrossRow(const uint8_t* row, unsigned chroma_width, int16_t* out) {
    // The first texel clamps on the left: the portable loop takes it and whatever the vector loop leaves.
    AcrossRowPortable(row, chroma_width, 0, 1, out);
    unsigned k = 1;
#ifdef CUTLOOM_I420_AVX2
    if (HasAvx2()) k = AcrossRowAvx2(row, chroma_width, out);
#endif
    AcrossRowPortable(row, chroma_width, k, chroma_width, out);
}

}  // namespace

namespace {

struct ChromaRowPair {
    unsigned lower, upper;
};

// The two chroma rows weighed for target row n: quarter-texel placement down the rows.
ChromaRowPair ChromaPair(unsigned n, unsigned chroma_last) {
    const unsigned k = n / 2;
    if (n % 2 == 0) return {k == 0 ? 0 : k - 1, k};
    return {k, std::min(k + 1, chroma_last)};
}

}  // namespace

I420RowRange I420ChromaRows(unsigned height, unsigned first_row, unsigned end_row) {
    end_row = std::min(end_row, height);
    if (height < 2 || first_row >= end_row) return {};
    // The rows weighed only grow with n: the first row's lower one and the last row's upper one bound them.
    return {ChromaPair(first_row, height / 2 - 1).lower, ChromaPair(end_row - 1, height / 2 - 1).upper + 1};
}

void BgraFromI420Rows(const I420Rows& planes, unsigned width, unsigned height, unsigned first_row,
                      unsigned end_row, uint8_t* out, size_t out_stride) {
    BgraFromI420Window(planes, 0, 0, width, height, first_row, end_row, out, out_stride);
}

void BgraFromI420Window(const I420Rows& planes, unsigned luma_first, unsigned chroma_first, unsigned width,
                        unsigned height, unsigned first_row, unsigned end_row, uint8_t* out,
                        size_t out_stride) {
    if (width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0) return;
    const unsigned chroma_width = width / 2;
    const unsigned chroma_last = height / 2 - 1;
    // Two chroma rows filtered across, U then V each: every chroma row serves four target rows.
    std::vector<int16_t> across(size_t{width} * 4);
    unsigned held[2] = {~0u, ~0u};  // the chroma row in each slot
    const auto row_across = [&](unsigned row) -> int16_t* {
        for (int slot = 0; slot < 2; ++slot)
            if (held[slot] == row) return across.data() + size_t{width} * 2 * slot;
        // Rows come in order: the slot of the lower row is the one no longer needed.
        const int slot = held[0] == ~0u || (held[1] != ~0u && held[0] < held[1]) ? 0 : 1;
        int16_t* at = across.data() + size_t{width} * 2 * slot;
        AcrossRow(planes.u + (row - chroma_first) * planes.u_stride, chroma_width, at);
        AcrossRow(planes.v + (row - chroma_first) * planes.v_stride, chroma_width, at + width);
        held[slot] = row;
        return at;
    };
    end_row = std::min(end_row, height);
    for (unsigned n = first_row; n < end_row; ++n) {
        // The same quarter-texel placement down the rows.
        const bool even = n % 2 == 0;
        const ChromaRowPair pair = ChromaPair(n, chroma_last);
        const int16_t* first = row_across(pair.lower);
        const int16_t* second = row_across(pair.upper);
        const uint8_t* luma = planes.y + (n - luma_first) * planes.y_stride;
        uint8_t* pixels = out + (n - first_row) * out_stride;
        unsigned x0 = 0;
#ifdef CUTLOOM_I420_AVX2
        if (HasAvx2())
            x0 = PixelsAvx2(luma, first, second, first + width, second + width, even, width, pixels);
#endif
        PixelsPortable(luma, first, second, first + width, second + width, even, x0, width, pixels);
    }
}
