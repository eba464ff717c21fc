#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "encode/audio_encoder.h"

struct AVAudioFifo;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace host {

// An audio codec through libavcodec: the one place where the host opens AAC (or MP3, or 16-bit PCM),
// converts interleaved 16-bit blocks with swresample into the codec's format, regroups them into codec frames
// with an audio FIFO and collects the packets. Used directly as an AudioEncoder, and by the export's encoder
// (AudioSession), which opens it with its own settings and decides itself how blocks follow each other. One
// thread at a time.
class AudioEncoderFFmpeg final : public AudioEncoder {
  public:
    enum class Codec { Aac, Mp3, Pcm16 };

    // Everything Open sets up. The option form fills it from the option: AAC, or MP3 for type 2; the input at
    // the codec's own rate and channel count.
    struct Settings {
        Codec codec = Codec::Aac;
        int sampleRate = 44100;
        int channels = 2;
        std::int64_t bitRate = 0;  // bits per second; 0 or less: the codec's default
        // The interleaved 16-bit input; 0: as the codec.
        int inputRate = 0;
        int inputChannels = 0;
    };

    // What receives each packet instead of the writer: the packet with its pts and duration in samples of the
    // codec's rate.
    using PacketHandler = std::function<void(AVPacket& packet)>;

    AudioEncoderFFmpeg();
    ~AudioEncoderFFmpeg() override;
    AudioEncoderFFmpeg(const AudioEncoderFFmpeg&) = delete;
    AudioEncoderFFmpeg& operator=(const AudioEncoderFFmpeg&) = delete;

    bool Open(const AudioEncodeOption& option) override;
    void Close() override;
    void SetWriter(std::shared_ptr<PacketSink> writer) override;
    // Blocks are taken as contiguous; one that starts more than a tenth of a second after the previous one's
    // end starts afresh: what waits for a whole codec frame is dropped, and the packets' time continues at
    // the block's own index.
    int SendS16Samples(const std::uint8_t* data, std::size_t size, std::int64_t pts) override;
    std::vector<std::uint8_t> extradata() const override { return extradata_; }
    void Flush() override;

    // Opens with explicit settings; false, with the reason in *error, when the codec does not open them.
    bool Open(const Settings& settings, std::string* error);
    // Null while closed.
    const AVCodecContext* context() const { return context_; }
    void SetPacketHandler(PacketHandler handler) { handler_ = std::move(handler); }
    // The input's frames converted, queued and encoded as whole codec frames (none: nothing happens). False
    // on failure (lastError).
    bool AppendS16(const std::uint8_t* samples, int frames);
    // Silence as long as `inputFrames` input frames, queued and encoded likewise.
    bool AppendSilence(std::int64_t inputFrames);
    // Ends the stream: the resampler's delay, then what the FIFO holds as a short last frame, then the
    // codec's last packets. False on failure (lastError).
    bool Finish();
    const std::string& lastError() const { return error_; }

  private:
    bool makeResampler();
    // Converts input frames into the FIFO and encodes the whole codec frames; null samples drain the
    // resampler's delay.
    bool convert(const std::uint8_t* samples, int frames);
    bool encodeFifo(bool all);
    bool sendFrame(const AVFrame* frame);
    void deliver(AVPacket& packet);
    bool failWith(std::string why);

    AVCodecContext* context_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    SwrContext* resampler_ = nullptr;  // made on first use
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int chunk_ = 0;  // frames per codec frame
    int inputRate_ = 0;
    int inputChannels_ = 0;
    std::int64_t packetTime_ = 0;      // in codec samples: the next frame's pts
    std::int64_t expectedIndex_ = -1;  // input frame the next block should start at; -1 before the first
    bool finished_ = false;
    std::vector<std::uint8_t> extradata_;
    std::shared_ptr<PacketSink> writer_;
    PacketHandler handler_;
    std::string error_;
};

}  // namespace host
