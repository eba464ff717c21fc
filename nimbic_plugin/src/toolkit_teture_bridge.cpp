#include "toolkit_teture_bridge.h"

#include <climits>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

constexpr std::int64_t kRowAlignment = 64;

// Whether height rows of width * 4 bytes, stride bytes apart, lie inside len bytes from buffer.
bool sourceFits(const std::uint8_t* buffer, std::int64_t len, int width, int height, int stride) {
    if (!buffer || width <= 0 || height <= 0) return false;
    const std::int64_t rowBytes = static_cast<std::int64_t>(width) * 4;
    if (stride < rowBytes || len < rowBytes) return false;
    return (len - rowBytes) / stride >= height - 1;
}

// A top-down BGRA copy of a bottom-up picture that sourceFits accepted, with rows aligned to 64 bytes (the
// padding is zero); null when the buffer cannot be made. Rows are appended in order, so every byte is
// written once.
std::shared_ptr<embedder::PixelBuffer> flippedCopy(const std::uint8_t* buffer, int width, int height,
                                                   int stride_align) {
    const std::int64_t rowBytes = static_cast<std::int64_t>(width) * 4;
    const std::int64_t stride = (rowBytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    if (stride > INT_MAX) return nullptr;
    try {
        auto pixels = std::make_shared<embedder::PixelBuffer>();
        pixels->width = width;
        pixels->height = height;
        pixels->stride = static_cast<int>(stride);
        pixels->bytes.reserve(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
        const auto padding = static_cast<std::size_t>(stride - rowBytes);
        // The last source row becomes the first row of the buffer.
        for (int row = height - 1; row >= 0; --row) {
            const std::uint8_t* source =
                buffer + static_cast<std::size_t>(stride_align) * static_cast<std::size_t>(row);
            pixels->bytes.insert(pixels->bytes.end(), source, source + rowBytes);
            pixels->bytes.insert(pixels->bytes.end(), padding, 0);
        }
        return pixels;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

}  // namespace

ToolkitTetureBridge::ToolkitTetureBridge() = default;

ToolkitTetureBridge::~ToolkitTetureBridge() {
    std::fputs("deinit\n\n", stdout);
}

std::shared_ptr<ToolkitTetureBridge> ToolkitTetureBridge::create(embedder::TextureRegistrar* registry) {
    auto bridge = std::make_shared<ToolkitTetureBridge>();
    bridge->registry_ = registry;
    if (registry) {
        const std::int64_t id = registry->registerTexture(bridge);
        bridge->textureId_.store(id > 0 ? id : -1, std::memory_order_release);
    }
    return bridge;
}

std::shared_ptr<const embedder::PixelBuffer> ToolkitTetureBridge::copyPixelBuffer() {
    std::lock_guard lock(mutex_);
    if (back_data_ != front_data_) {
        front_data_ = back_data_;
        front_width_ = back_width_;
        front_height_ = back_height_;
    }
    return front_data_;
}

bool ToolkitTetureBridge::markFrameAvaliableRaw(const std::uint8_t* buffer, std::int64_t len, int width,
                                                int height, int stride_align) {
    return _markFrameAvaliable(buffer, len, width, height, stride_align);
}

bool ToolkitTetureBridge::markFrameAvaliable(std::span<const std::uint8_t> data, int width, int height,
                                             int stride_align) {
    return _markFrameAvaliable(data.data(), static_cast<std::int64_t>(data.size()), width, height,
                               stride_align);
}

bool ToolkitTetureBridge::_markFrameAvaliable(const std::uint8_t* buffer, std::int64_t len, int width,
                                              int height, int stride_align) {
    // A picture that does not lie inside the given bytes is refused rather than read past its end.
    if (!sourceFits(buffer, len, width, height, stride_align)) return false;
    // Rows arrive bottom row first (as read back from the GPU); the buffer holds them top row first. The new
    // buffer belongs to this thread alone until it is stored, so the copy runs outside the lock.
    std::shared_ptr<embedder::PixelBuffer> pixels = flippedCopy(buffer, width, height, stride_align);
    if (!pixels) return false;
    std::shared_ptr<const embedder::PixelBuffer> replaced;  // released outside the lock
    {
        std::lock_guard lock(mutex_);
        replaced = std::exchange(back_data_, std::move(pixels));
        back_width_ = width;
        back_height_ = height;
    }
    const std::int64_t id = textureId();
    // Only create sets an id, and only together with a registry.
    if (id == -1) return false;
    // Presenting thread -> GUI thread: the registrar only raises a flag and posts a notice to the GUI loop,
    // whose listeners fetch the newest frame through copyPixelBuffer; nothing here waits for the GUI thread.
    registry_->markFrameAvailable(id);
    return true;
}
