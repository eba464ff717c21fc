#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "embedder/value.h"

struct AVAudioFifo;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace host {

class OutputFile;

// The options of "createAudioEncoder".
struct AudioEncodeOptions {
    std::int64_t type = 1;  // 1 AAC, 2 16-bit linear PCM
    std::int64_t sampleRate = 44100;
    std::int64_t channels = 2;
    std::int64_t bitrate = 128000;  // bits per second (AAC only)
};

// One audio encoder made by "createAudioEncoder": libavcodec's AAC (or 16-bit PCM) fed the channel's
// interleaved 16-bit stereo blocks at 44.1 kHz, converted by swresample into the codec's format and regrouped
// into codec frames by an audio FIFO. Blocks are stamped by their first sample frame's index, so the stream
// keeps sample accuracy; a block that starts well after the previous one's end has the gap filled with
// silence, and the blocks are otherwise taken as contiguous. Platform thread only: a 20 ms block encodes in a
// small fraction of a millisecond.
class AudioEncoder : public std::enable_shared_from_this<AudioEncoder> {
  public:
    static constexpr int kInputRate = 44100;
    static constexpr int kInputChannels = 2;

    // Null, with the reason in *error, when the codec does not open with the options.
    static std::shared_ptr<AudioEncoder> open(const AudioEncodeOptions& options, std::string* error);
    // A stream that was not finished ends where it is (the encoder was replaced without being closed).
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    // Adds the encoder's stream to the file unless it runs already; answers whether it runs.
    bool attach(const std::shared_ptr<OutputFile>& file);
    bool isRunning() const { return running_; }

    // Encodes one block; pts: the index of its first sample frame. Answers the byte count when the samples
    // were taken (a trailing partial frame included), 0 when nothing was appended: not running, finished, an
    // empty block, or the file or the encoder failed.
    std::int64_t send(const embedder::Bytes& data, std::int64_t pts);

    // Encodes what the resampler and the FIFO still hold, drains the codec and ends the stream.
    void finish();

  private:
    AudioEncoder(AVCodecContext* context, AVAudioFifo* fifo, SwrContext* resampler);
    bool convertIntoFifo(const std::uint8_t* samples, int frames);
    bool fillSilence(std::int64_t frames);
    bool encodeFifo(bool all);
    bool sendFrame(const AVFrame* frame);
    void fail(const std::string& why);

    AVCodecContext* context_;
    AVAudioFifo* fifo_;
    SwrContext* resampler_;
    AVFrame* frame_;
    AVPacket* packet_;
    int chunk_;  // frames per codec frame

    std::shared_ptr<OutputFile> file_;
    int stream_ = -1;
    bool running_ = false;
    bool finished_ = false;
    bool failed_ = false;
    std::optional<std::int64_t> expectedIndex_;  // input sample frame the next block should start at
    std::int64_t encodedFrames_ = 0;             // output samples handed to the codec: the next frame's pts
};

}  // namespace host
