#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/process_memory.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace host {

// The options of "createVideoEncoder", in the channel's units.
struct VideoEncodeOptions {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t fps = 0;
    std::int64_t bitrateKbps = 0;      // kilobits per second; 0 or less picks width x height x 3 bit/s
    std::int64_t keyFrameSeconds = 0;  // 0 or less: no limit on the key-frame distance
    // Not from the channel: the host's options (HostOptions) give libx264's frame threads per four cores the
    // process may run on, at least one.
    int threadsPerFourCores = kHostVideoEncodeThreadsPerFourCores;
};

// libx264 through libavcodec, fed NV12 pictures stamped in milliseconds. Packets come out in presentation
// order (no B-frames), each with its duration: a packet is held until the next one gives its length, and the
// last one gets the length the caller names when it drains. Used by one thread at a time.
class H264Encoder {
  public:
    using PacketSink = std::function<void(AVPacket& packet)>;

    // Null, with the reason in *error, when the options cannot be encoded (no libx264, a size or rate that
    // is not positive, an odd size).
    static std::unique_ptr<H264Encoder> open(const VideoEncodeOptions& options, std::string* error);
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    const AVCodecContext& context() const { return *context_; }

    // The bit rate (bit/s) and the key-frame distance (pictures) the options give.
    static std::int64_t bitRateFor(const VideoEncodeOptions& options);
    static int gopSizeFor(const VideoEncodeOptions& options);

    // Encodes one picture (pts in milliseconds, increasing). False when the encoder fails.
    bool encode(const AVFrame& frame, const PacketSink& sink);
    // Ends the stream: the pictures still inside come out, the last one lasting until endMs.
    bool drain(std::int64_t endMs, const PacketSink& sink);

  private:
    explicit H264Encoder(AVCodecContext* context);
    bool receive(const PacketSink& sink);
    void pass(AVPacket& packet, const PacketSink& sink);

    AVCodecContext* context_;
    AVPacket* packet_;
    AVPacket* held_;  // the latest packet, waiting for its duration
    bool holding_ = false;
};

}  // namespace host
