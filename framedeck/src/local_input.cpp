#include "local_input.h"

namespace ff {

namespace {

int interrupted(void* opaque) {
    const auto* guard = static_cast<const InputGuard*>(opaque);
    if (guard->cancel != nullptr && guard->cancel->load()) return 1;
    return std::chrono::steady_clock::now() >= guard->deadline ? 1 : 0;
}

}  // namespace

int open_local_input(AVFormatContext** ctx, const char* path, const InputGuard* guard) {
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
