#include "lottie_animation.h"

#include <fcntl.h>
#include <rlottie.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <optional>

#include "lottie_json_check.h"

namespace host {

namespace {

// The whole file when it is a regular file within the size limit. Opened without blocking, so a FIFO or a
// device never holds the caller.
std::optional<std::string> readLimited(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
        static_cast<std::size_t>(info.st_size) <= LottieAnimation::kMaxFileBytes) {
        // Read to the end, one chunk at a time: a file that grew past the limit since fstat is refused too.
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(info.st_size));
        char chunk[65536];
        while (bytes.size() <= LottieAnimation::kMaxFileBytes) {
            const ssize_t n = ::read(fd, chunk, sizeof(chunk));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
        if (bytes.size() <= LottieAnimation::kMaxFileBytes) text = std::move(bytes);
    }
    ::close(fd);
    return text;
}

}  // namespace

std::unique_ptr<LottieAnimation> LottieAnimation::load(const std::string& path, ModelCache cache) {
    // Pictures are embedded (the check refuses any other), so no resource folder is given.
    std::optional<std::string> json = readLimited(path);
    if (!json || !LottieJsonCheck::acceptable(*json)) return nullptr;
    std::unique_ptr<rlottie::Animation> animation =
        rlottie::Animation::loadFromData(std::move(*json), path, std::string(), cache == ModelCache::On);
    if (!animation) return nullptr;
    std::size_t width = 0, height = 0;
    animation->size(width, height);
    const double seconds = animation->duration();
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || !std::isfinite(seconds) ||
        seconds < 0 || seconds > 1e12)
        return nullptr;
    const std::int64_t durationMs = std::llround(seconds * 1000);
    return std::unique_ptr<LottieAnimation>(
        new LottieAnimation(std::move(animation), width, height, durationMs));
}

LottieAnimation::LottieAnimation(std::unique_ptr<rlottie::Animation> animation, std::size_t width,
                                 std::size_t height, std::int64_t durationMs)
    : animation_(std::move(animation)), width_(width), height_(height), durationMs_(durationMs) {}

LottieAnimation::~LottieAnimation() = default;

std::vector<std::uint32_t> LottieAnimation::render(double pos) {
    if (std::isnan(pos)) pos = 0;
    pos = pos < 0 ? 0 : pos > 1 ? 1 : pos;
    const std::size_t frame = animation_->frameAtPos(pos);
    std::vector<std::uint32_t> pixels(width_ * height_, 0);
    rlottie::Surface surface(pixels.data(), width_, height_, width_ * 4);
    // Synchronous on this thread: the same pixels as rlottie's asynchronous render awaited at once, without
    // its thread pool.
    animation_->renderSync(frame, surface, true);
    return pixels;
}

}  // namespace host
