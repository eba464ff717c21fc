#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "encode/video_encoder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace host {

// libx264 through libavcodec: the one place where the host opens the H.264 encoder, sends it pictures and
// collects its packets. Used directly as a VideoEncoder (times in microseconds, the bit rate in bit/s), and
// by the export's encoder (H264Encoder), which opens it with its own settings, feeds it pooled pictures and
// takes the packets itself. One thread at a time.
class VideoEncoderFFmpeg final : public VideoEncoder {
  public:
    enum class Colour { Untagged, Bt709Limited };

    // Everything Open sets up. The option form fills it as: the bit rate unchanged, a key frame every
    // keyFrameInterval x fps pictures, times in microseconds, libx264's own thread count, untagged colour.
    struct Settings {
        int width = 0;
        int height = 0;
        std::int64_t bitRate = 0;  // bits per second
        int gopSize = 0;           // pictures from one key frame to the next at most
        int fps = 0;               // the rate the rate control budgets each picture with; 0: none given
        int ptsPerSecond = 1000000;
        int threads = 0;  // libx264's frame threads; 0 lets it choose
        Colour colour = Colour::Untagged;
    };

    // What receives each packet instead of the writer: the packet with its pts, duration unset, in the time
    // base of the settings. It may take the packet's reference.
    using PacketHandler = std::function<void(AVPacket& packet)>;

    VideoEncoderFFmpeg();
    ~VideoEncoderFFmpeg() override;
    VideoEncoderFFmpeg(const VideoEncoderFFmpeg&) = delete;
    VideoEncoderFFmpeg& operator=(const VideoEncoderFFmpeg&) = delete;

    bool Open(const VideoEncodeOption& option) override;
    void Close() override;
    void SetWriter(std::shared_ptr<PacketSink> writer) override;
    int SendNV12Frame(const std::uint8_t* dataY, int linesizeY, const std::uint8_t* dataUV, int linesizeUV,
                      int width, int height, std::int64_t pts) override;
    std::vector<std::uint8_t> sps() const override { return sps_; }
    std::vector<std::uint8_t> pps() const override { return pps_; }
    void Flush() override;

    // Opens with explicit settings; false, with the reason in *error, when libx264 does not open them.
    bool Open(const Settings& settings, std::string* error);
    // Null while closed.
    const AVCodecContext* context() const { return context_; }
    // Whether the encoder is open for pictures of that size.
    bool hasSize(std::int64_t width, std::int64_t height) const;
    void SetPacketHandler(PacketHandler handler) { handler_ = std::move(handler); }
    // Sends one NV12 picture of the opened size (null: the end of the stream) and passes on every packet that
    // is ready. 0, or a negative FFmpeg error code. A picture with its own buffers is taken without a copy.
    int SendFrame(const AVFrame* frame);

  private:
    int receiveAll();
    void deliver(AVPacket& packet);
    void keepParameterSets();

    AVCodecContext* context_ = nullptr;
    AVFrame* wrapper_ = nullptr;  // the caller's planes, for SendNV12Frame
    AVPacket* packet_ = nullptr;
    Colour colour_ = Colour::Untagged;
    std::vector<std::uint8_t> sps_;
    std::vector<std::uint8_t> pps_;
    std::shared_ptr<PacketSink> writer_;
    PacketHandler handler_;
};

}  // namespace host
