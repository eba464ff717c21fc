#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "framedeck_api.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
}

namespace ff {

// The chosen hardware device type and its device, shared by every decoder of the process.
struct HWDecoderPrivate {
    // Read by every decoder thread on each context and frame; written by enable/disable.
    std::atomic<int> type{AV_HWDEVICE_TYPE_NONE};
    std::mutex mutex;
    AVBufferRef* device = nullptr;  // guarded by mutex
    char name[32] = {};             // guarded by mutex
};

// Switch for FFmpeg's generic hardware decoding. Off (type none) until enabled: decoder contexts are then
// plain software contexts and frames pass through unchanged. When enabled, a context is set up for the
// device where the codec supports it, and every failure falls back to software decoding of the stream.
class FRAMEDECK_API HWDecoder {
  public:
    // The process-wide switch, created on first use.
    static HWDecoder* instance();

    // A null or empty name chooses the first type FFmpeg offers; false (previous choice kept) when the
    // name is unknown or FFmpeg offers no type at all.
    bool enable_device(const char* name);
    void disable();
    // FFmpeg's names of every device type it knows, in its order.
    std::vector<const char*> enum_devices();

    // A decoder context for codec, set up for the chosen device when possible. Free it with
    // hw_codec_free_context, which also frees what the set-up attached.
    AVCodecContext* hw_codec_alloc_context3(const AVCodec* codec);
    static void hw_codec_free_context(AVCodecContext** ctx);
    // avcodec_receive_frame, with frames of a hardware-set-up context copied to system memory.
    int hw_codec_receive_frame(AVCodecContext* ctx, AVFrame* frame);

    HWDecoderPrivate* d() { return &d_; }

  private:
    HWDecoder() = default;
    ~HWDecoder();
    HWDecoder(const HWDecoder&) = delete;
    HWDecoder& operator=(const HWDecoder&) = delete;

    HWDecoderPrivate d_;
};

// The decoder's format-choice callback: the hardware surface format when offered, else the first one.
AVPixelFormat get_hw_format(AVCodecContext* ctx, const AVPixelFormat* formats);
// Creates p's device context and gives ctx a reference to it; FFmpeg's result.
int hw_decoder_init(AVCodecContext* ctx, HWDecoderPrivate* p);

FRAMEDECK_API bool hw_enable_device(const char* name);
FRAMEDECK_API void hw_disable();
FRAMEDECK_API std::vector<const char*> hw_enum_devices();

}  // namespace ff
