#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rlottie {
class Animation;
}

namespace host {

// One Lottie animation loaded by rlottie, with its size and length read once at load.
//
// Animation files are untrusted input: before rlottie sees a file, it must be a regular file of at most
// kMaxFileBytes that passes LottieJsonCheck (nesting, what loading would build, embedded pictures only);
// after loading, a size outside 1..kMaxSide per side or a length that is not a finite, non-negative number
// of seconds counts as a file that does not load.
//
// Threads: the size and length may be read on any thread; render() only on one thread at a time (the
// owning decoder's worker).
class LottieAnimation {
  public:
    static constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxSide = 4096;

    // Whether rlottie keeps the parsed model for later loads of the same path. The service keeps it on;
    // the fuzzer turns it off so that it does not collect every input.
    enum class ModelCache { On, Off };

    // Null when the file cannot be read, breaks a limit or is no animation rlottie loads.
    static std::unique_ptr<LottieAnimation> load(const std::string& path, ModelCache cache = ModelCache::On);

    ~LottieAnimation();
    LottieAnimation(const LottieAnimation&) = delete;
    LottieAnimation& operator=(const LottieAnimation&) = delete;

    std::int64_t width() const { return static_cast<std::int64_t>(width_); }
    std::int64_t height() const { return static_cast<std::int64_t>(height_); }
    // The length in milliseconds: seconds x 1000 rounded to the nearest integer, halves away from zero.
    std::int64_t durationMs() const { return durationMs_; }

    // The frame at pos (0 first, 1 the end; clamped, NaN as 0) drawn into width x height pixels with the
    // aspect ratio kept: 32-bit premultiplied ARGB, so B, G, R, A in memory.
    std::vector<std::uint32_t> render(double pos);

  private:
    LottieAnimation(std::unique_ptr<rlottie::Animation> animation, std::size_t width, std::size_t height,
                    std::int64_t durationMs);

    const std::unique_ptr<rlottie::Animation> animation_;
    const std::size_t width_;
    const std::size_t height_;
    const std::int64_t durationMs_;
};

}  // namespace host
