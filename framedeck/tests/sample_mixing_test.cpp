/*
 * Checks mixing, peak measurement and format mapping for raw audio samples on small hand-computed
 * tables. Test values are written as plain numbers, turned into bytes of the wanted width and byte
 * order by encode, passed to the function under test, and read back by decode where the result is
 * again a sample. The two helpers mirror each other and share bytes_of, big_endian and is_float,
 * so a change to one has to be matched in the other. Separate tests cover short blocks, unknown
 * formats and the messages they log.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sample_mixing.h"
#include "utils/logger.h"

namespace {

// The default covers the 32-bit integer and float formats; a value outside the known formats would
// also be taken as 4 bytes wide.
int bytes_of(SDL_AudioFormat f) {
    switch (f) {
        case kMixU8:
        case kMixS8:
            return 1;
        case kMixS16LE:
        case kMixS16BE:
        case kMixU16LE:
        case kMixU16BE:
            return 2;
        default:
            return 4;
    }
}

bool big_endian(SDL_AudioFormat f) {
    return f == kMixS16BE || f == kMixU16BE || f == kMixS32BE || f == kMixF32BE;
}
bool is_float(SDL_AudioFormat f) {
    return f == kMixF32LE || f == kMixF32BE;
}

// Encodes one sample (an integer, or a float for the float formats) in the format's width and byte order.
std::vector<uint8_t> encode(SDL_AudioFormat f, double value) {
    int n = bytes_of(f);
    uint32_t bits;
    if (is_float(f)) {
        float x = static_cast<float>(value);
        memcpy(&bits, &x, 4);
    } else {
        // Goes through int64_t because converting a negative double straight to an unsigned type
        // is undefined. The low bytes then hold the two's complement: -3000 as 16 bits is 0xF448,
        // stored as F4 48 in big-endian order.
        bits = static_cast<uint32_t>(static_cast<int64_t>(value));
    }
    std::vector<uint8_t> out(n);
    for (int i = 0; i < n; ++i)
        out[big_endian(f) ? n - 1 - i : i] = static_cast<uint8_t>(bits >> (8 * i));
    return out;
}

// Inverse of encode. The bits are gathered unsigned first, and the cast to the format's signed
// width restores the sign: 0xF448 as int16_t is -3000 again.
double decode(SDL_AudioFormat f, const std::vector<uint8_t>& b) {
    int n = bytes_of(f);
    uint32_t bits = 0;
    for (int i = 0; i < n; ++i)
        bits |= uint32_t(b[big_endian(f) ? n - 1 - i : i]) << (8 * i);
    switch (f) {
        case kMixU8:
        case kMixU16LE:
        case kMixU16BE:
            return bits;
        case kMixS8:
            return static_cast<int8_t>(bits);
        case kMixS16LE:
        case kMixS16BE:
            return static_cast<int16_t>(bits);
        case kMixS32LE:
        case kMixS32BE:
            return static_cast<int32_t>(bits);
        default: {
            float x;
            memcpy(&x, &bits, 4);
            return x;
        }
    }
}

// Samples are in the format's own units. A double holds 32-bit integers and floats exactly, so the
// test can compare with EXPECT_EQ.
struct MixCase {
    SDL_AudioFormat format;
    double dst, src;
    int volume;
    double expected;
};

class Mixing : public ::testing::TestWithParam<MixCase> {};

TEST_P(Mixing, FormulaPerFormat) {
    const MixCase& c = GetParam();
    std::vector<uint8_t> dst = encode(c.format, c.dst), src = encode(c.format, c.src);
    // The length is in bytes, here the size of one sample, and the result replaces dst.
    SDL_MixAudioFormat(dst.data(), src.data(), c.format, static_cast<uint32_t>(dst.size()), c.volume);
    EXPECT_EQ(decode(c.format, dst), c.expected);
}

constexpr double kFltMax = FLT_MAX;

// A volume of 128 is unity. Worked U8 row: source 200 at volume 64 gives 72 * 64 / 128 + 128 =
// 164, and 100 + 164 - 128 = 136. The volume 256 rows show where wrapping happens: S16 -32768
// doubled is -65536, which wraps to 0 and leaves 7 unchanged, while the S32 row isn't wrapped and
// saturates at INT32_MIN.
INSTANTIATE_TEST_SUITE_P(
    Table, Mixing,
    ::testing::Values(
        // U8: t = ((s - 128) * v / 128 + 128) mod 256, then mix8[d + t] = d + t - 128 within 0..254.
        MixCase{kMixU8, 200, 255, 128, 254}, MixCase{kMixU8, 128, 128, 128, 128},
        MixCase{kMixU8, 0, 0, 128, 0}, MixCase{kMixU8, 100, 200, 64, 136},
        MixCase{kMixU8, 200, 255, -128, 73},
        // S8: the scaled source is wrapped to 8 bits, the sum saturated.
        MixCase{kMixS8, 100, 100, 128, 127}, MixCase{kMixS8, -100, -100, 128, -128},
        MixCase{kMixS8, 10, 20, 64, 20}, MixCase{kMixS8, 5, -128, 256, 5},
        // S16 in both byte orders.
        MixCase{kMixS16LE, 20000, 20000, 128, 32767}, MixCase{kMixS16LE, 20000, 20000, 64, 30000},
        MixCase{kMixS16BE, 20000, 20000, 128, 32767}, MixCase{kMixS16BE, -20000, -20000, 128, -32768},
        MixCase{kMixS16LE, 7, -32768, 256, 7}, MixCase{kMixS16BE, 1000, -3000, 128, -2000},
        // U16: the scaled source modulo 65536, the sum limited to 65535.
        MixCase{kMixU16LE, 60000, 10000, 128, 65535}, MixCase{kMixU16BE, 100, 200, 128, 300},
        MixCase{kMixU16LE, 100, 1000, 64, 600}, MixCase{kMixU16BE, 0, 1, -128, 65535},
        // S32: 64-bit sum, saturated.
        MixCase{kMixS32LE, 2e9, 2e9, 128, INT32_MAX}, MixCase{kMixS32BE, -2e9, -2e9, 128, INT32_MIN},
        MixCase{kMixS32LE, 5, 7, 128, 12}, MixCase{kMixS32BE, 0, INT32_MIN, 256, INT32_MIN},
        // Float: no limit at 1.0, only at the largest finite float.
        MixCase{kMixF32LE, 0.25, 0.5, 128, 0.75}, MixCase{kMixF32BE, 0.25, 0.5, 128, 0.75},
        MixCase{kMixF32LE, 1.0, 1.0, 64, 1.5}, MixCase{kMixF32LE, 3e38, 3e38, 128, kFltMax},
        MixCase{kMixF32BE, -3e38, -3e38, 128, -kFltMax}));

// At volume 0 the destination must stay as it is for known and unknown format values alike.
TEST(MixingEdges, VolumeZeroShortBlocksAndUnknownFormats) {
    for (int f = 0; f <= 12; ++f) {
        uint8_t dst[4] = {1, 2, 3, 4}, src[4] = {9, 9, 9, 9};
        SDL_MixAudioFormat(dst, src, static_cast<SDL_AudioFormat>(f), 4, 0);
        EXPECT_EQ(memcmp(dst, "\x01\x02\x03\x04", 4), 0) << f;
    }
    uint8_t dst[2] = {1, 0}, src[2] = {5, 0};
    SDL_MixAudioFormat(dst, src, kMixS16LE, 1, 128);  // less than one sample
    EXPECT_EQ(dst[0], 1);
    // Three bytes are less than one float, so no sample is mixed; dst and src hold just two bytes
    // here and can't back a whole one.
    SDL_MixAudioFormat(dst, src, kMixF32LE, 3, 128);
    EXPECT_EQ(dst[0], 1);

    ::testing::internal::CaptureStderr();
    SDL_MixAudioFormat(dst, src, static_cast<SDL_AudioFormat>(10), 2, 128);
    std::string err = ::testing::internal::GetCapturedStderr();
    // rfind with position 0 matches at the start only, so this tests the prefix of the message.
    EXPECT_EQ(err.rfind("MixAudio: unknown audio format: ", 0), 0u) << err;
    EXPECT_EQ(dst[0], 1);

    // A block of several samples mixes each one.
    std::vector<uint8_t> d = {0x10, 0x00, 0xF0, 0xFF, 0x00, 0x7F}, s = {0x01, 0x00, 0x01, 0x00, 0x00, 0x10};
    // Little-endian by sample: 16 + 1 = 17, then -16 + 1 = -15 (F1 FF), then 32512 + 4096 = 36608,
    // which saturates to 32767 (FF 7F).
    SDL_MixAudioFormat(d.data(), s.data(), kMixS16LE, 6, 128);
    EXPECT_EQ(d, (std::vector<uint8_t>{0x11, 0x00, 0xF1, 0xFF, 0xFF, 0x7F}));
}

// expected is the largest magnitude among the samples, mapped so that the format's full scale
// gives scale.
struct PeakCase {
    SDL_AudioFormat format;
    std::vector<double> samples;
    int scale;
    uint32_t expected;
};

TEST(VolumePeak, FullScalePerFormat) {
    // For S16, 16384 of 32768 at scale 100 gives 50. The 8-bit rows divide by 127 and U8 is
    // centred on 128, so sample 0 has magnitude 128 and gives 128 at scale 127. Float full scale
    // is FLT_MAX, which makes 1.0 round down to 0. U16 samples give 0.
    const PeakCase cases[] = {
        {kMixS16LE, {100, -16384, 300}, 100, 50},
        {kMixS16BE, {100, -16384, 300}, 100, 50},
        {kMixS16LE, {-32768}, 100, 100},
        {kMixS32LE, {-1073741824}, 1000, 500},
        {kMixS32BE, {1073741824}, 1000, 500},
        {kMixS8, {-127, 5}, 127, 127},
        {kMixF32LE, {0.9, -1.0}, 1000, 0},
        {kMixF32BE, {-kFltMax}, 7, 7},
        {kMixU16LE, {65535}, 100, 0},
        {kMixU8, {128, 128}, 100, 0},
        {kMixU8, {0, 200}, 127, 128},
        {kMixS16LE, {}, 100, 0},
    };
    for (const PeakCase& c : cases) {
        std::vector<uint8_t> bytes;
        for (double s : c.samples) {
            auto b = encode(c.format, s);
            bytes.insert(bytes.end(), b.begin(), b.end());
        }
        EXPECT_EQ(Audio_Volume_Peak(c.format, bytes.data(), static_cast<uint32_t>(bytes.size()), c.scale),
                  c.expected)
            << c.format << " first " << (c.samples.empty() ? 0 : c.samples[0]);
    }
    uint8_t any[4] = {1, 2, 3, 4};
    EXPECT_EQ(Audio_Volume_Peak(static_cast<SDL_AudioFormat>(11), any, 4, 100), 0u);
    float inf = std::numeric_limits<float>::infinity();
    // An infinite sample exceeds what the result can hold and is limited to INT32_MAX.
    EXPECT_EQ(Audio_Volume_Peak(kMixF32LE, reinterpret_cast<const uint8_t*>(&inf), 4, 100),
              static_cast<uint32_t>(INT32_MAX));
}

TEST(SampleFormatIndex, MapsTheInterfaceFormats) {
    EXPECT_EQ(ff::get_sdl_audio_fmt(ff::kSampleU8), kMixU8);
    EXPECT_EQ(ff::get_sdl_audio_fmt(ff::kSampleS16), kMixS16LE);
    EXPECT_EQ(ff::get_sdl_audio_fmt(ff::kSampleS32), kMixS32LE);
    EXPECT_EQ(ff::get_sdl_audio_fmt(ff::kSampleFlt), kMixF32LE);
    // Values on either side of the four mapped ones fall back to kMixU8, with an error line that
    // names the value.
    for (int bad : {0, 5}) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ff::get_sdl_audio_fmt(static_cast<ff::SampleFormat>(bad)), kMixU8);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[E][zx] sample_mixing.cpp "), std::string::npos) << err;
        EXPECT_NE(err.find(": \"unknow audio format: " + std::to_string(bad) + "\"\n"), std::string::npos)
            << err;
    }
}

}  // namespace
