#pragma once

#include <cstdint>
#include <string>

struct AVAudioFifo;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

namespace fdbench {

// The reference loop for audio: libavformat + libavcodec on the first audio stream (decoder threads
// "auto"), swresample to 44,100 Hz stereo s16 (set up by the first block), cut into blocks of a fixed
// sample count through a FIFO.
// One thread at a time.
class PlainAudioDecoder {
  public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    PlainAudioDecoder() = default;
    ~PlainAudioDecoder();
    PlainAudioDecoder(const PlainAudioDecoder&) = delete;
    PlainAudioDecoder& operator=(const PlainAudioDecoder&) = delete;

    bool open(const std::string& path);
    void close();

    // The next block of at most block_samples converted samples per channel in an interleaved s16 buffer
    // of the decoder; the number of samples, 0 at the end.
    int next_block(int block_samples);
    const int16_t* block() const { return block_; }

  private:
    // The resampler is made by the first block, as the decoder under test makes its own on its first
    // request (the output format comes with the request), so both sides time its set-up.
    bool ensure_resampler();
    bool fill(int wanted);  // decodes and converts until the FIFO holds `wanted` samples or the stream ends

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* converted_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    int16_t* block_ = nullptr;
    int block_capacity_ = 0;
    bool draining_ = false;
    bool ended_ = false;
};

}  // namespace fdbench
