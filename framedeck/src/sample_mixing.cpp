/*
 * Mixes one buffer of samples into another and measures the peak of a buffer, in the layout that a
 * format index names. Both functions assemble multi-byte samples from single bytes in the named
 * byte order, so neither the host's order nor the buffer's alignment matters. The mixer writes its
 * limited sums back in that same order, while the peak function only reads. No state is kept
 * between calls; the one shared object is a constant lookup table.
 */
#include "sample_mixing.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "utils/logger.h"

namespace {

// mix8[i] = i - 128 limited to 0..254.
struct Mix8Table {
    // The index is the sum of two unsigned bytes, at most 255 + 255 = 510, so 512 entries cover
    // it. Subtracting 128 removes the silence offset that the sum counts twice: 200 + 164 = 364
    // gives 236.
    uint8_t v[512];
    constexpr Mix8Table() : v() {
        for (int i = 0; i < 512; ++i) {
            int x = i - 128;
            v[i] = static_cast<uint8_t>(x < 0 ? 0 : (x > 254 ? 254 : x));
        }
    }
};
constexpr Mix8Table mix8;

template <typename T>
T clamp_to(int64_t x, int64_t lo, int64_t hi) {
    return static_cast<T>(x < lo ? lo : (x > hi ? hi : x));
}

uint16_t load16(const uint8_t* p, bool big) {
    return big ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

void store16(uint8_t* p, uint16_t v, bool big) {
    p[big ? 0 : 1] = static_cast<uint8_t>(v >> 8);
    p[big ? 1 : 0] = static_cast<uint8_t>(v);
}

// The bytes to be shifted become unsigned 32-bit first, because a byte of 128 or more shifted by
// 24 would not fit a signed int.
uint32_t load32(const uint8_t* p, bool big) {
    if (big) return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

void store32(uint8_t* p, uint32_t v, bool big) {
    for (int i = 0; i < 4; ++i)
        p[big ? 3 - i : i] = static_cast<uint8_t>(v >> (8 * i));
}

float as_float(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

uint32_t float_bits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

}  // namespace

// A volume of 0..128 keeps each scaled sample within its own type. Integer scaling divides toward
// zero, so -3 at volume 64 becomes -192 / 128 = -1. In the 16-bit and 32-bit formats, trailing
// bytes that do not fill a sample are left untouched.
void SDL_MixAudioFormat(uint8_t* dst, const uint8_t* src, SDL_AudioFormat format, uint32_t len, int volume) {
    if (volume == 0) return;
    const int64_t v = volume;
    switch (format) {
        case kMixU8:
            for (uint32_t i = 0; i < len; ++i) {
                // Volume applies to the distance from silence: a source of 200 at volume 64 gives
                // 72 * 64 / 128 + 128 = 164, and over a silent destination of 128 the table
                // returns 164 again.
                uint8_t t = static_cast<uint8_t>((static_cast<int64_t>(src[i]) - 128) * v / 128 + 128);
                dst[i] = mix8.v[dst[i] + t];
            }
            break;
        case kMixS8:
            for (uint32_t i = 0; i < len; ++i) {
                int8_t s = static_cast<int8_t>(static_cast<int64_t>(static_cast<int8_t>(src[i])) * v / 128);
                dst[i] = static_cast<uint8_t>(clamp_to<int8_t>(static_cast<int8_t>(dst[i]) + s, -128, 127));
            }
            break;
        case kMixS16LE:
        case kMixS16BE: {
            const bool big = format == kMixS16BE;
            for (uint32_t i = 0; i + 2 <= len; i += 2) {
                int64_t s = static_cast<int16_t>(load16(src + i, big));
                int16_t scaled = static_cast<int16_t>(s * v / 128);
                int64_t d = static_cast<int16_t>(load16(dst + i, big));
                store16(dst + i, static_cast<uint16_t>(clamp_to<int16_t>(d + scaled, -32768, 32767)), big);
            }
            break;
        }
        case kMixU16LE:
        case kMixU16BE: {
            const bool big = format == kMixU16BE;
            for (uint32_t i = 0; i + 2 <= len; i += 2) {
                int64_t s = load16(src + i, big);
                // The raw value is scaled from 0, so the sum can only pass the upper limit: 60000
                // plus 20000 at volume 64 is 70000, stored as 65535.
                uint16_t scaled = static_cast<uint16_t>(s * v / 128);
                int64_t sum = static_cast<int64_t>(load16(dst + i, big)) + scaled;
                store16(dst + i, static_cast<uint16_t>(sum > 65535 ? 65535 : sum), big);
            }
            break;
        }
        case kMixS32LE:
        case kMixS32BE: {
            const bool big = format == kMixS32BE;
            for (uint32_t i = 0; i + 4 <= len; i += 4) {
                int64_t s = static_cast<int32_t>(load32(src + i, big));
                int64_t d = static_cast<int32_t>(load32(dst + i, big));
                // The product of two 32-bit values fits in 64 bits, so the sum has not wrapped
                // when it is limited.
                int32_t mixed = clamp_to<int32_t>(d + s * v / 128, INT32_MIN, INT32_MAX);
                store32(dst + i, static_cast<uint32_t>(mixed), big);
            }
            break;
        }
        case kMixF32LE:
        case kMixF32BE: {
            const bool big = format == kMixF32BE;
            const float fvol = static_cast<float>(volume) * (1.0f / 128.0f);
            for (uint32_t i = 0; i + 4 <= len; i += 4) {
                float s = as_float(load32(src + i, big)) * fvol;
                // The sum of two finite floats cannot overflow a double. A NaN fails both
                // comparisons and is stored as NaN.
                double sum = static_cast<double>(as_float(load32(dst + i, big))) + static_cast<double>(s);
                if (sum > FLT_MAX) sum = FLT_MAX;
                if (sum < -FLT_MAX) sum = -FLT_MAX;
                store32(dst + i, float_bits(static_cast<float>(sum)), big);
            }
            break;
        }
        default:
            perror("MixAudio: unknown audio format");
            break;
    }
}

// An S16 block whose largest magnitude is 16384 gives 50 at scale 100. The most negative integer
// sample lies one step beyond full scale, so the result can pass the scale: -32768 at scale 100000
// gives 100003.
uint32_t Audio_Volume_Peak(SDL_AudioFormat format, const uint8_t* data, uint32_t len, int scale) {
    double peak = 0;
    double full = 1;
    switch (format) {
        case kMixU8:
            // Measured around the silence level 128, so a silent block measures 0.
            for (uint32_t i = 0; i < len; ++i) {
                int a = data[i] >= 128 ? data[i] - 128 : 128 - data[i];
                if (a > peak) peak = a;
            }
            full = 127.0;
            break;
        case kMixS8:
            for (uint32_t i = 0; i < len; ++i) {
                int s = static_cast<int8_t>(data[i]);
                if ((s < 0 ? -s : s) > peak) peak = s < 0 ? -s : s;
            }
            full = 127.0;
            break;
        case kMixS16LE:
        case kMixS16BE:
            for (uint32_t i = 0; i + 2 <= len; i += 2) {
                int s = static_cast<int16_t>(load16(data + i, format == kMixS16BE));
                if ((s < 0 ? -s : s) > peak) peak = s < 0 ? -s : s;
            }
            full = 32767.0;
            break;
        case kMixS32LE:
        case kMixS32BE:
            for (uint32_t i = 0; i + 4 <= len; i += 4) {
                // Widened to 64 bits because the negated INT32_MIN does not fit in 32.
                int64_t s = static_cast<int32_t>(load32(data + i, format == kMixS32BE));
                double a = static_cast<double>(s < 0 ? -s : s);
                if (a > peak) peak = a;
            }
            full = 2147483647.0;
            break;
        case kMixF32LE:
        case kMixF32BE:
            for (uint32_t i = 0; i + 4 <= len; i += 4) {
                double s = as_float(load32(data + i, format == kMixF32BE));
                double a = s < 0 ? -s : s;
                if (a > peak) peak = a;
            }
            full = FLT_MAX;
            break;
        default:  // unsigned 16-bit and unknown formats
            return 0;
    }
    // A scale of 0 with an infinite peak gives NaN, which the first test below turns into 0.
    double level = scale * (peak / full);
    // Infinite samples or a huge scale would not fit the signed 32-bit result.
    if (!(level > INT32_MIN)) level = level < 0 ? INT32_MIN : 0;
    if (level > INT32_MAX) level = INT32_MAX;
    return static_cast<uint32_t>(static_cast<int32_t>(level));
}

namespace ff {

SDL_AudioFormat get_sdl_audio_fmt(SampleFormat format) {
    switch (format) {
        case kSampleU8:
            return kMixU8;
        case kSampleS16:
            return kMixS16LE;
        case kSampleS32:
            return kMixS32LE;
        case kSampleFlt:
            return kMixF32LE;
        default:
            // The fallback equals the answer for real unsigned 8-bit input, so the return value
            // alone does not tell a caller that the format was unsupported.
            TOLK_LOG("zx", tolk::TOLK_ERROR, "\"unknow audio format: %d\"\n", static_cast<int>(format));
            return kMixU8;
    }
}

}  // namespace ff
