#pragma once

#include <atomic>
#include <cstdint>

#include "ff_codes.h"
#include "framedeck_api.h"

namespace ff {

// Format maps between the interface's codes and FFmpeg's; unknown values give -1 (to FFmpeg) or
// kPixelNone / kSampleNone (from FFmpeg).
FRAMEDECK_API int pixfmt_to_avpixfmt(PixelFormat fmt);
FRAMEDECK_API PixelFormat avpixfmt_to_pixfmt(int av_fmt);
FRAMEDECK_API int samplefmt_to_avsamplefmt(SampleFormat fmt);
FRAMEDECK_API SampleFormat avsamplefmt_to_samplefmt(int av_fmt);

// FFmpeg's text for an error code, in one of ten rotating static buffers: valid until ten further
// calls, so callers log it at once and never keep it.
FRAMEDECK_API const char* ffmpeg_error(int err);

// Picture-size policy. The export size is process-wide and set without a lock; atomics keep concurrent
// readers defined.
extern FRAMEDECK_API std::atomic<int32_t> g_export_width;
extern FRAMEDECK_API std::atomic<int32_t> g_export_height;
extern FRAMEDECK_API std::atomic<int32_t> g_w_h_multi;
FRAMEDECK_API void setExportMVSize(int width, int height);
// 1 = full size.
FRAMEDECK_API int getImageDivider(MemoryMode mode, int width, int height);

// Bicubic scaler handle; a handle whose context could not be made converts nothing.
FRAMEDECK_API void* swsNew(PixelFormat src_fmt, PixelFormat dst_fmt, int src_width, int src_height,
                           int dst_width, int dst_height);
FRAMEDECK_API void swsDestroy(void* handle);
FRAMEDECK_API void swsConvert(void* handle, const uint8_t* const src[], const int src_stride[], int slice_y,
                              int slice_h, uint8_t* const dst[], const int dst_stride[]);
// linesizes and data hold four entries, as FFmpeg's image functions use.
FRAMEDECK_API bool imageFillLinesizes(int* linesizes, PixelFormat fmt, int width);
FRAMEDECK_API int imageFillPointers(uint8_t** data, PixelFormat fmt, int height, uint8_t* buffer,
                                    const int* linesizes);

// FFmpeg's default channel mask for a channel count, the layout assumed for a source that names none; 0 when
// FFmpeg has no native layout for that count. Inside the library only.
uint64_t default_channel_mask(int channels);

}  // namespace ff
