#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace host {

class PacketSink;

// The options of a video encoder, as "createVideoEncoder" carries them. The bit rate's unit depends on the
// encoder: the export's encoder (H264Encoder) takes kilobits per second, VideoEncoderFFmpeg::Open bits per
// second.
struct VideoEncodeOption {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t fps = 0;
    std::int64_t bitrate = 0;
    std::int64_t keyFrameInterval = 0;  // seconds between key frames
};

// An H.264 encoder fed NV12 pictures, whose packets go to a packet sink. One thread at a time.
class VideoEncoder {
  public:
    virtual ~VideoEncoder() = default;
    // False when the encoder does not open with the option; an open encoder is closed first.
    virtual bool Open(const VideoEncodeOption& option) = 0;
    virtual void Close() = 0;
    // The sink of the packets from now on; null drops them.
    virtual void SetWriter(std::shared_ptr<PacketSink> writer) = 0;
    // Encodes one picture: a luma plane and an interleaved chroma plane with their row strides, the size, and
    // the time in the encoder's unit. The planes are read before the call returns. 0 when the picture was
    // taken, a negative FFmpeg error code otherwise.
    virtual int SendNV12Frame(const std::uint8_t* dataY, int linesizeY, const std::uint8_t* dataUV,
                              int linesizeUV, int width, int height, std::int64_t pts) = 0;
    // The parameter sets of the open encoder, each with its NAL header byte and without a start code.
    virtual std::vector<std::uint8_t> sps() const = 0;
    virtual std::vector<std::uint8_t> pps() const = 0;
    // Ends the stream: every packet still inside goes to the writer. The encoder takes no picture after it.
    virtual void Flush() = 0;
};

}  // namespace host
