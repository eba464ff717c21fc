#include "local_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ff {

namespace {

int interrupted(void* opaque) {
    const auto* guard = static_cast<const InputGuard*>(opaque);
    if (guard->cancel != nullptr && guard->cancel->load()) return 1;
    return std::chrono::steady_clock::now() >= guard->deadline ? 1 : 0;
}

// Closes the descriptor it holds when it goes.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

int open_local_input(AVFormatContext** ctx, const char* path, const InputGuard* guard) {
    *ctx = nullptr;
    // The file is looked at first, opened without waiting, and must be a regular file: a FIFO or a device
    // put in a medium's place after it was probed would hold the demuxer's open, or its reads, for good.
    // The demuxer opens it by its name after (the name's extension picks the demuxer of raw streams).
    {
        const Descriptor file{::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
        if (file.fd < 0) return AVERROR(errno);
        struct stat info {};
        if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return AVERROR(EINVAL);
    }

    *ctx = avformat_alloc_context();
    if (*ctx == nullptr) return AVERROR(ENOMEM);
    if (guard != nullptr) {
        (*ctx)->interrupt_callback.callback = interrupted;
        (*ctx)->interrupt_callback.opaque = const_cast<InputGuard*>(guard);
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int result = avformat_open_input(ctx, path, nullptr, &options);
    av_dict_free(&options);
    return result;
}

}  // namespace ff
