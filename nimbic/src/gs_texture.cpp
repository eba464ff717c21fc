/*
 * Checks pixel data, uploads it through GsTextureFFI and owns the resulting handle. A handle of 0
 * means empty, which is how moved-from and destroyed wrappers skip the release.
 */
#include "nimbic/gs_texture.h"

#include <utility>

#include "detail/guarded_call.h"
#include "nimbic/gs_texture_ffi.h"

namespace nimbic {

namespace {
constexpr int kFormatRgba = 0;
}  // namespace

std::optional<GsTexture> GsTexture::create(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                           std::uint32_t height, std::uint32_t rowStride) {
    // Widened before multiplying, so a large width cannot wrap in 32 bits.
    const std::uint64_t rowBytes = std::uint64_t{width} * 4;
    // The last row needs its pixels but no padding: 2 by 2 with stride 8 needs 8 * 1 + 8 = 16
    // bytes. Height is tested first because height - 1 would wrap at zero.
    if (width == 0 || height == 0 || rowStride < rowBytes ||
        bytes.size() < std::uint64_t{rowStride} * (height - 1) + rowBytes)
        return std::nullopt;
    const std::int64_t handle =
        GsTextureFFI::createGsTexture(bytes.data(), rowStride, kFormatRgba, width, height);
    if (handle == 0) return std::nullopt;
    return GsTexture(handle);
}

GsTexture::GsTexture(GsTexture&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

GsTexture& GsTexture::operator=(GsTexture&& other) noexcept {
    if (this != &other) {
        detail::guardedCall("GsTexture release", [this] { destroy(); });
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

GsTexture::~GsTexture() {
    detail::guardedCall("GsTexture release", [this] { destroy(); });
}

bool GsTexture::bindShaderResource(std::int32_t unit) const {
    return GsTextureFFI::gsTextureBindShaderResource(handle_, unit);
}

void GsTexture::unbindShaderResource() const {
    GsTextureFFI::gsTextureUnbindShaderResource(handle_);
}

void GsTexture::destroy() {
    if (handle_ == 0) return;
    GsTextureFFI::destroyGsTexture(handle_);
    handle_ = 0;
}

}  // namespace nimbic
