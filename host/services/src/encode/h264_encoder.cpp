#include "encode/h264_encoder.h"

#include <algorithm>
#include <limits>

#include "encode/av_error_text.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
}

namespace host {

namespace {

// libx264's "infinite" key-frame interval (X264_KEYINT_MAX_INFINITE): only scene cuts start a new GOP.
constexpr int kNoKeyFrameLimit = 1 << 30;
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

// Frame threads for the given share of the cores. Each frame thread keeps its pictures and state (16-22 MiB
// at 1080p). The cores are those this process may run on (its affinity, as libx264 counts them), not the
// machine's.
int encodeThreads(int perFourCores) {
    constexpr int kMaxThreads = 64;
    const int cores = std::max(1, av_cpu_count());
    return std::clamp(cores * std::clamp(perFourCores, 1, kMaxThreads) / 4, 1, kMaxThreads);
}

}  // namespace

std::int64_t H264Encoder::bitRateFor(const VideoEncodeOptions& options) {
    // The channel carries kilobits per second; this is the one place they become bits. libx264 takes whole
    // kilobits in an int, which bounds the rate.
    const std::int64_t bits = std::min(options.bitrateKbps, kIntMax) * 1000;
    if (bits > 0) return bits;
    constexpr std::int64_t kSide = 1 << 20;  // far beyond any size libx264 opens; keeps the product in range
    return std::clamp<std::int64_t>(options.width, 0, kSide) *
           std::clamp<std::int64_t>(options.height, 0, kSide) * 3;
}

int H264Encoder::gopSizeFor(const VideoEncodeOptions& options) {
    if (options.keyFrameSeconds <= 0 || options.fps <= 0) return kNoKeyFrameLimit;
    if (options.keyFrameSeconds > kNoKeyFrameLimit / options.fps) return kNoKeyFrameLimit;
    return static_cast<int>(options.fps * options.keyFrameSeconds);
}

std::unique_ptr<H264Encoder> H264Encoder::open(const VideoEncodeOptions& options, std::string* error) {
    if (options.width <= 0 || options.height <= 0 || options.fps <= 0 || options.width > kIntMax ||
        options.height > kIntMax || options.fps > kIntMax) {
        *error = "size and frame rate must be positive";
        return nullptr;
    }
    if (options.width % 2 != 0 || options.height % 2 != 0) {
        *error = "4:2:0 pictures need an even width and height";
        return nullptr;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        *error = "libx264 is not available";
        return nullptr;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr) {
        *error = "out of memory";
        return nullptr;
    }
    context->width = static_cast<int>(options.width);
    context->height = static_cast<int>(options.height);
    context->pix_fmt = AV_PIX_FMT_NV12;
    context->time_base = AVRational{1, 1000};  // pictures are stamped in milliseconds
    // The rate control budgets bits per frame from the frame rate; derived from the time base it would take
    // every picture for a thousandth of a second.
    context->framerate = AVRational{static_cast<int>(options.fps), 1};
    context->bit_rate = bitRateFor(options);
    context->gop_size = gopSizeFor(options);
    context->max_b_frames = 0;
    context->thread_count = encodeThreads(options.threadsPerFourCores);
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // every container we write keeps the headers apart
    // The media core renders limited-range BT.709.
    context->color_range = AVCOL_RANGE_MPEG;
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    context->colorspace = AVCOL_SPC_BT709;
    av_opt_set(context->priv_data, "preset", "veryfast", 0);
    av_opt_set(context->priv_data, "tune", "ssim", 0);
    const int rc = avcodec_open2(context, codec, nullptr);
    if (rc < 0) {
        *error = "libx264 does not open: " + avErrorText(rc);
        avcodec_free_context(&context);
        return nullptr;
    }
    return std::unique_ptr<H264Encoder>(new H264Encoder(context));
}

H264Encoder::H264Encoder(AVCodecContext* context)
    : context_(context), packet_(av_packet_alloc()), held_(av_packet_alloc()) {}

H264Encoder::~H264Encoder() {
    av_packet_free(&held_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
}

bool H264Encoder::encode(const AVFrame& frame, const PacketSink& sink) {
    if (avcodec_send_frame(context_, &frame) < 0) return false;
    return receive(sink);
}

bool H264Encoder::drain(std::int64_t endMs, const PacketSink& sink) {
    const bool sent = avcodec_send_frame(context_, nullptr) >= 0;
    const bool received = sent && receive(sink);
    if (holding_) {
        held_->duration = std::max<std::int64_t>(1, endMs - held_->pts);
        sink(*held_);
        av_packet_unref(held_);
        holding_ = false;
    }
    return received;
}

bool H264Encoder::receive(const PacketSink& sink) {
    while (true) {
        const int rc = avcodec_receive_packet(context_, packet_);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return false;
        pass(*packet_, sink);
    }
}

void H264Encoder::pass(AVPacket& packet, const PacketSink& sink) {
    if (holding_) {
        held_->duration = std::max<std::int64_t>(1, packet.pts - held_->pts);
        sink(*held_);
        av_packet_unref(held_);
    }
    av_packet_move_ref(held_, &packet);
    holding_ = true;
}

}  // namespace host
