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

    // Opens url and the decoder of stream stream_index, with that many decoding threads (0: the library's
    // choice for the cores this process may use). On failure (one error line) the members made so far stay
    // until close().
    bool open(const char* url, int stream_index, int threads = 0);
    // The same on a demuxer that the caller opened and read the stream information of (a probe), which
    // stays the caller's: close() leaves it open. It is read from where it stands.
    bool open_on(AVFormatContext* probed, int stream_index, int threads = 0);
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
    // start). flush also empties the decoder. A seek to the start goes to the stream's first decoding
    // timestamp once a read from open has shown it; a failed seek to the start reopens the file.
    bool seek(int64_t ts, bool flush);
    // Whether the demuxer was repositioned since open: until then it reads from the stream's first packet.
    bool sought_since_open() const { return sought_; }
    // Until a packet at or after `from` (stream time base) is read, the decoder drops the frames that no
    // other frame refers to (H.264 only: there a skipped non-reference picture changes no other picture). A
    // packet without a timestamp ends it as well; AV_NOPTS_VALUE ends it at once. Every frame at or after
    // `from` is decoded; before it, frames may be missing. False when the stream cannot skip.
    bool skip_unreferenced_before(int64_t from);
    bool skipping() const { return skip_before_ != AV_NOPTS_VALUE; }
    // The best-effort timestamp of the stream's first frame, learnt when the first frame since open came
    // before any seek; AV_NOPTS_VALUE until then.
    int64_t first_frame_ts() const { return first_ts_; }
    void swap(Instance* other);

    AVFormatContext* format_contex() const { return format_ctx_; }
    AVStream* avstream() const { return stream_; }
    AVCodecContext* codec_context() const { return codec_ctx_; }
    const FrameJitter& jitter() const { return *jitter_; }

  private:
    // The decoder of stream stream_index of format_ctx_ (open and open_on, past the demuxer).
    bool open_decoder(const char* url, int stream_index, int threads);
    int read_stream_packet(AVPacket* pkt);
    int receive_next(AVPacket* pkt, AVFrame* frame);

    AVFormatContext* format_ctx_ = nullptr;
    bool owns_format_ = true;  // false for a demuxer given to open_on
    AVCodecContext* codec_ctx_ = nullptr;
    AVStream* stream_ = nullptr;  // owned by format_ctx_
    AVDictionary* options_ = nullptr;
    int threads_ = 0;  // as opened; a reopen keeps it
    FrameJitter* jitter_ = nullptr;
    AudioSlabs* audio_slabs_ = nullptr;  // the audio decoder's frame buffers (its opaque); owned
    // A packet the decoder refused until its frames were taken; sent before any new one is read.
    AVPacket* pending_ = nullptr;
    bool has_pending_ = false;
    bool sought_ = false;     // seek was called since open
    bool read_any_ = false;   // a packet of the stream was read since open
    bool frame_out_ = false;  // get_frame answered a frame since open
    // The decoding timestamp of the stream's first packet, learnt from a read that started at open;
    // AV_NOPTS_VALUE until then.
    int64_t first_dts_ = AV_NOPTS_VALUE;
    int64_t first_ts_ = AV_NOPTS_VALUE;     // see first_frame_ts()
    int64_t skip_before_ = AV_NOPTS_VALUE;  // see skip_unreferenced_before()
};

}  // namespace ff
