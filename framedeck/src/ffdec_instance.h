#pragma once

#include <cstdint>

#include "frame_jitter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace ff {

class AudioSlabs;

// One open demuxer and decoder on one stream of one media file: the only place that reads packets and runs
// the decoder. Used by one thread at a time; its owner (a decoding worker or the probing thread)
// serialises access.
class Instance {
  public:
    Instance();
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Opens url and the decoder of stream stream_index. On failure (one error line) the members made so far
    // stay until close().
    bool open(const char* url, int stream_index);
    void close();
    bool is_open() const { return format_ctx_ != nullptr; }

    // The next decoded frame of the stream, with a timestamp, in frame: 0, or an FFmpeg error code
    // (AVERROR_EOF once the decoder is drained). Frames that never got a timestamp come out without one at
    // the end of the stream. pkt is the caller's scratch packet.
    int get_frame(AVPacket* pkt, AVFrame* frame);
    // The next packet of the stream, undecoded; av_read_frame's result.
    int get_packet(AVPacket* pkt);
    int get_subtitle(AVPacket* pkt, AVSubtitle* sub);
    const uint8_t* get_subtitle_header();
    // Positions the demuxer at the key frame at or before ts (stream time base; never before the stream's
    // start). flush also empties the decoder. A failed seek to the start reopens the file.
    bool seek(int64_t ts, bool flush);
    void swap(Instance* other);

    AVFormatContext* format_contex() const { return format_ctx_; }
    AVStream* avstream() const { return stream_; }
    AVCodecContext* codec_context() const { return codec_ctx_; }
    const FrameJitter& jitter() const { return *jitter_; }

  private:
    int read_stream_packet(AVPacket* pkt);

    AVFormatContext* format_ctx_ = nullptr;
    AVCodecContext* codec_ctx_ = nullptr;
    AVStream* stream_ = nullptr;  // owned by format_ctx_
    AVDictionary* options_ = nullptr;
    FrameJitter* jitter_ = nullptr;
    AudioSlabs* audio_slabs_ = nullptr;  // the audio decoder's frame buffers (its opaque); owned
    // A packet the decoder refused until its frames were taken; sent before any new one is read.
    AVPacket* pending_ = nullptr;
    bool has_pending_ = false;
};

}  // namespace ff
