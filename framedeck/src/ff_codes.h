#pragma once

#include <atomic>
#include <cstdint>

#include "ff_range.h"
#include "ff_rational.h"

namespace ff {

// Picture formats of the class interface. Values are fixed by the interface; their FFmpeg formats are
// mapped by name in ff_tools.
enum PixelFormat : int32_t {
    kPixelNone = 0,
    kPixelRgba = 1,
    kPixelYuv420p = 2,
    kPixelNv12 = 3,
    kPixelBgra64be = 4,
    kPixelBgra64le = 5,
    // No picture: the request only positions the decoder.
    kPixelSeekOnly = 999111,
};

// Interleaved sample formats: FFmpeg's U8, S16, S32, FLT plus one.
enum SampleFormat : int32_t {
    kSampleNone = 0,
    kSampleU8 = 1,
    kSampleS16 = 2,
    kSampleS32 = 3,
    kSampleFlt = 4,
    kSampleSeekOnly = 999111,
};

enum StreamType : int32_t {
    kStreamVideo = 0,
    kStreamAudio = 1,
    kStreamSubtitle = 2,
};

// How getImageDivider reduces large pictures; other values mean no reduction.
enum MemoryMode : int32_t {
    kMemoryByResolution = 1,
    kMemoryByExportSize = 2,
};

// One picture at pts seconds from the start of the file. divider n >= 2 gives about 1/n of the size.
// cancel, when set by the caller, abandons the request; null means the decoder's own flag. A picture the
// decoder already has in fmt at that size comes without a copy (see VFrameCtx::decoded).
struct RequireVideoFrame {
    Rational pts;
    PixelFormat fmt = kPixelNone;
    int32_t divider = 1;
    std::atomic<bool>* cancel = nullptr;
};

// The samples of range (seconds from the start of the file) in fmt at sample_rate with channels in
// FFmpeg's default layout for that count.
struct RequireAudioFrame {
    Range range;
    SampleFormat fmt = kSampleNone;
    int32_t sample_rate = 0;
    int32_t channels = 0;
    std::atomic<bool>* cancel = nullptr;
};

// A thumbnail at time (when time.den != 0) or at ratio of the duration, within max_width x max_height
// (0 or less: no bound). cancel also cancels the probe.
struct RequireMvImage {
    double ratio = 0;
    Rational time;
    int32_t max_width = 0;
    int32_t max_height = 0;
    PixelFormat fmt = kPixelNone;
    std::atomic<bool>* cancel = nullptr;
};

}  // namespace ff
