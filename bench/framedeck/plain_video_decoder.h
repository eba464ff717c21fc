#pragma once

#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace fdbench {

// The reference loop: libavformat + libavcodec on the first video stream (decoder threads "auto", as our
// decoder opens them) and swscale to RGBA with fast bilinear into one 32-byte aligned picture.
// One thread at a time.
class PlainVideoDecoder {
  public:
    PlainVideoDecoder() = default;
    ~PlainVideoDecoder();
    PlainVideoDecoder(const PlainVideoDecoder&) = delete;
    PlainVideoDecoder& operator=(const PlainVideoDecoder&) = delete;

    bool open(const std::string& path);
    void close();

    // Decodes the whole stream from the current position, converting every frame; the number of frames.
    int decode_all();
    // Frame-accurate: seeks to the key frame at or before frame `index` (at `fps`), decodes up to that
    // frame and converts it. The frame's presentation time in microseconds, or -1.
    int64_t frame_at(int index, int fps);

    // Checksum of the last converted picture's first line (keeps the conversion from being optimised away).
    uint32_t last_checksum() const;

  private:
    bool convert(const AVFrame* frame);

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* sws_ = nullptr;
    uint8_t* picture_ = nullptr;
    int picture_size_ = 0;
    int linesize_[4] = {};
    uint8_t* planes_[4] = {};
    bool draining_ = false;
};

}  // namespace fdbench
