// libFuzzer target: arbitrary bytes taken as a media file and run through everything the media service does
// with a file the user imports: "parseMediaInfo", "readThumbnail", and a video and an audio decoder object's
// requests (the work its worker does, on this thread). Built outside CMake and CI by build_fuzzers.sh.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ffdecoder.h"
#include "host/handle_registry.h"
#include "media/decode_requests.h"
#include "media/media_probe.h"
#include "utils/logger.h"

extern "C" {
#include <libavutil/log.h>
}

// The media core's texture upload, checked: every byte of every row the service hands over must be readable
// (AddressSanitizer reports any that is not). Answers a handle that is never used.
extern "C" void* createGsTexture(const uint8_t* bytes, uint32_t stride, int format, uint32_t width,
                                 uint32_t height) {
    const uint32_t pixelBytes = format == 0 ? 4 : 1;
    if (width > 0 && height > 0 && (bytes == nullptr || stride < width * pixelBytes)) __builtin_trap();
    volatile uint8_t sum = 0;
    for (uint32_t row = 0; row < height; ++row)
        for (uint32_t x = 0; x < width * pixelBytes; ++x)
            sum = static_cast<uint8_t>(sum + bytes[static_cast<size_t>(row) * stride + x]);
    static int texture;
    return &texture;
}

namespace {

std::string scratchPath(uint64_t n) {
    return "/tmp/host-media-fuzz-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".bin";
}

void checkFrameAnswer(const embedder::MethodResponse& answer) {
    if (!answer.isSuccess()) return;
    const embedder::Value& frame = answer.value();
    if (frame.find("texture0") == nullptr || frame.find("width") == nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    tolk::Logger::instance()->setThreshold(0);  // failures are expected here; keep the output readable
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The library caches every probe by path for the life of the process: each input gets a path of its own.
    static std::atomic<uint64_t> counter{0};
    static host::HandleRegistry handles;
    static host::MediaProbe probe(handles);
    const std::string path = scratchPath(counter.fetch_add(1));
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    const embedder::Value info = probe.mediaInfo(path);
    if (info.isMap()) {
        const ff::MovieCtx* movie = probe.movie(info.find("handle")->asInt());
        if (movie == nullptr) __builtin_trap();
        if (auto video = host::openStreamDecoder(*movie, host::StreamKind::Video)) {
            for (const int64_t pts : {int64_t{0}, int64_t{40}, int64_t{1000}, int64_t{-5}})
                for (const int32_t format : {host::kFrameRgba, host::kFrameYuv420p, host::kFrameNv12})
                    checkFrameAnswer(host::readVideoFrameNow(*video, pts, format));
        }
        if (auto audio = host::openStreamDecoder(*movie, host::StreamKind::Audio)) {
            for (const int64_t pts : {int64_t{0}, int64_t{20}, int64_t{990}}) {
                const embedder::MethodResponse answer = host::readAudioSamplesNow(*audio, pts, 20);
                if (answer.isSuccess() && answer.value().asBytes().size() != 3528) __builtin_trap();
            }
        }
        host::MediaProbe::thumbnail(path);
    }
    std::remove(path.c_str());
    return 0;
}
