#include "lottie_animation.h"

#include <fcntl.h>
#include <rlottie.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <optional>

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
        // One byte more than the limit allows: a file that grew since fstat is refused too.
        std::string bytes(LottieAnimation::kMaxFileBytes + 1, '\0');
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got <= LottieAnimation::kMaxFileBytes) {
            bytes.resize(got);
            text = std::move(bytes);
        }
    }
    ::close(fd);
    return text;
}

// Image assets named by the file are looked up beside it.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool LottieAnimation::nestingWithin(std::string_view json, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            if (c == '\\')
                ++i;  // the escaped character, whatever it is
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit) return false;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return true;
}

std::unique_ptr<LottieAnimation> LottieAnimation::load(const std::string& path, ModelCache cache) {
    std::optional<std::string> json = readLimited(path);
    if (!json || !nestingWithin(*json, kMaxNesting)) return nullptr;
    std::unique_ptr<rlottie::Animation> animation =
        rlottie::Animation::loadFromData(std::move(*json), path, folderOf(path), cache == ModelCache::On);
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
