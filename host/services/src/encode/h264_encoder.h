#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "encode/video_encoder.h"
#include "encode/video_encoder_ffmpeg.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace host {

// The export's H.264 encoder: the option in the channel's units (the bit rate in kilobits per second, 0 or
// less picking width x height x 3 bit/s; no key-frame limit for an interval of 0 or less), pictures stamped
// in milliseconds and tagged limited-range BT.709, libx264's frame threads from the share of the cores the
// host gives it. The libavcodec work is VideoEncoderFFmpeg's. Packets come out in presentation order (no
// B-frames), each with its duration: a packet is held until the next one gives its length, and the last one
// gets the length the caller names when it drains. Used by one thread at a time.
class H264Encoder {
  public:
    using PacketSink = std::function<void(AVPacket& packet)>;

    // Null, with the reason in *error, when the option cannot be encoded (no libx264, a size or rate that is
    // not positive, an odd size). threadsPerFourCores: libx264's frame threads per four cores the process
    // may run on (HostOptions), at least one.
    static std::unique_ptr<H264Encoder> open(const VideoEncodeOption& option, int threadsPerFourCores,
                                             std::string* error);
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    const AVCodecContext& context() const { return *encoder_.context(); }

    // The bit rate (bit/s) and the key-frame distance (pictures) the option gives.
    static std::int64_t bitRateFor(const VideoEncodeOption& option);
    static int gopSizeFor(const VideoEncodeOption& option);

    // Encodes one picture (pts in milliseconds, increasing). False when the encoder fails.
    bool encode(const AVFrame& frame, const PacketSink& sink);
    // Ends the stream: the pictures still inside come out, the last one lasting until endMs.
    bool drain(std::int64_t endMs, const PacketSink& sink);

  private:
    H264Encoder();
    void pass(AVPacket& packet, const PacketSink& sink);

    VideoEncoderFFmpeg encoder_;
    AVPacket* held_;  // the latest packet, waiting for its duration
    bool holding_ = false;
};

}  // namespace host
