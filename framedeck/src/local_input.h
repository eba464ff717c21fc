#pragma once

#include <atomic>
#include <chrono>

extern "C" {
#include <libavformat/avformat.h>
}

namespace ff {

// Opens a media file as avformat_open_input does, but for local regular files only (links to one included):
// anything else is refused at once with an error, the file protocol is the only one allowed (a "scheme:" path
// or a playlist inside a file never reaches the network), and the demuxer's reads give up once cancel is set
// or, when a bound is given, once the bound has passed. guard must stay alive, unmoved, as long as the
// context: the context's interrupt callback reads it.
struct InputGuard {
    const std::atomic<bool>* cancel = nullptr;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// avformat_open_input's result; *ctx is freed on failure as there.
int open_local_input(AVFormatContext** ctx, const char* path, const InputGuard* guard);

}  // namespace ff
