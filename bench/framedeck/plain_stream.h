#pragma once

#include <string>

extern "C" {
#include <libavutil/avutil.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace fdbench {

// Opens the best stream of `type` in `path` with a decoder on FFmpeg's "threads"="auto", the setting the
// library's decoder uses; the file's other streams are discarded, as the library's workers do. On failure the
// caller still owns (and frees) whatever was set.
bool openPlainStream(const std::string& path, AVMediaType type, AVFormatContext** format, AVStream** stream,
                     AVCodecContext** codec);

// The next decoded frame of `stream` into `frame`: reads the stream's next packets (skipping other streams'),
// sends them and receives; once reading fails the decoder is drained and *draining set (clear it after a
// seek). 0 with a frame, AVERROR_EOF once drained, another error when a packet cannot be sent.
int receivePlainFrame(AVFormatContext* format, const AVStream* stream, AVCodecContext* codec,
                      AVPacket* packet, AVFrame* frame, bool* draining);

}  // namespace fdbench
