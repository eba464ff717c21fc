#include "encode/h264_encoder.h"

#include <algorithm>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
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

std::int64_t H264Encoder::bitRateFor(const VideoEncodeOption& option) {
    // The channel carries kilobits per second; this is the one place they become bits. libx264 takes whole
    // kilobits in an int, which bounds the rate.
    const std::int64_t bits = std::min(option.bitrate, kIntMax) * 1000;
    if (bits > 0) return bits;
    constexpr std::int64_t kSide = 1 << 20;  // far beyond any size libx264 opens; keeps the product in range
    return std::clamp<std::int64_t>(option.width, 0, kSide) *
           std::clamp<std::int64_t>(option.height, 0, kSide) * 3;
}

int H264Encoder::gopSizeFor(const VideoEncodeOption& option) {
    if (option.keyFrameInterval <= 0 || option.fps <= 0) return kNoKeyFrameLimit;
    if (option.keyFrameInterval > kNoKeyFrameLimit / option.fps) return kNoKeyFrameLimit;
    return static_cast<int>(option.fps * option.keyFrameInterval);
}

std::unique_ptr<H264Encoder> H264Encoder::open(const VideoEncodeOption& option, int threadsPerFourCores,
                                               std::string* error) {
    if (option.width <= 0 || option.height <= 0 || option.fps <= 0 || option.width > kIntMax ||
        option.height > kIntMax || option.fps > kIntMax) {
        *error = "size and frame rate must be positive";
        return nullptr;
    }
    VideoEncoderFFmpeg::Settings settings;
    settings.width = static_cast<int>(option.width);
    settings.height = static_cast<int>(option.height);
    settings.bitRate = bitRateFor(option);
    settings.gopSize = gopSizeFor(option);
    settings.fps = static_cast<int>(option.fps);
    settings.ptsPerSecond = 1000;  // pictures are stamped in milliseconds
    settings.threads = encodeThreads(threadsPerFourCores);
    settings.colour = VideoEncoderFFmpeg::Colour::Bt709Limited;  // what the media core renders
    std::unique_ptr<H264Encoder> encoder(new H264Encoder());
    if (encoder->held_ == nullptr) {
        *error = "out of memory";
        return nullptr;
    }
    if (!encoder->encoder_.Open(settings, error)) return nullptr;
    return encoder;
}

H264Encoder::H264Encoder() : held_(av_packet_alloc()) {}

H264Encoder::~H264Encoder() {
    av_packet_free(&held_);
}

bool H264Encoder::encode(const AVFrame& frame, const PacketSink& sink) {
    encoder_.SetPacketHandler([this, &sink](AVPacket& packet) { pass(packet, sink); });
    const bool sent = encoder_.SendFrame(&frame) >= 0;
    encoder_.SetPacketHandler(nullptr);  // the sink is the caller's for this call only
    return sent;
}

bool H264Encoder::drain(std::int64_t endMs, const PacketSink& sink) {
    encoder_.SetPacketHandler([this, &sink](AVPacket& packet) { pass(packet, sink); });
    const bool received = encoder_.SendFrame(nullptr) >= 0;
    encoder_.SetPacketHandler(nullptr);
    if (holding_) {
        held_->duration = std::max<std::int64_t>(1, endMs - held_->pts);
        sink(*held_);
        av_packet_unref(held_);
        holding_ = false;
    }
    return received;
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
