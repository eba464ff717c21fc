#pragma once

#include <string>

extern "C" {
#include <libavutil/avutil.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVStream;

namespace fdbench {

// Opens the best stream of `type` in `path` with a decoder on FFmpeg's "threads"="auto", the setting the
// library's decoder uses; the file's other streams are discarded, as the library's workers do. On failure the
// caller still owns (and frees) whatever was set.
bool openPlainStream(const std::string& path, AVMediaType type, AVFormatContext** format, AVStream** stream,
                     AVCodecContext** codec);

}  // namespace fdbench
