// libFuzzer target: arbitrary bytes taken as a Lottie animation file and run through what the Lottie service
// does with it: the limits, rlottie's load, the size and length, and renders at the start, the middle and the
// end (the work a decoder object's worker does, on this thread). Built outside CMake and CI by
// build_fuzzers.sh.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lottie/lottie_animation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::atomic<uint64_t> counter{0};
    const std::string path = "/tmp/host-lottie-fuzz-" + std::to_string(getpid()) + "-" +
                             std::to_string(counter.fetch_add(1)) + ".json";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    // Without rlottie's model cache, which would keep every input.
    auto animation = host::LottieAnimation::load(path, host::LottieAnimation::ModelCache::Off);
    std::remove(path.c_str());
    if (!animation) return 0;
    if (animation->width() < 1 || animation->height() < 1 || animation->durationMs() < 0) __builtin_trap();
    for (const double pos : {0.0, 0.5, 1.0}) {
        const auto pixels = animation->render(pos);
        if (pixels.size() != static_cast<size_t>(animation->width() * animation->height())) __builtin_trap();
    }
    return 0;
}
