#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace nimbic {

// Holds one reference to a media core texture: one it created, a filter's output texture, or a texture the
// host created for a decoded frame and handed over by address. Move-only: the reference is released exactly
// once, by destroy() or by the destructor. Confined to its thread.
class GsTexture {
  public:
    // Uploads height rows of width RGBA pixels, rows rowStride bytes apart (any stride of at least a row;
    // the media core reads exactly rowStride x (height - 1) + width x 4 bytes). None when the media core
    // makes no texture, or when bytes is too short for the picture (the media core would read past it).
    static std::optional<GsTexture> create(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                           std::uint32_t height, std::uint32_t rowStride);
    // Takes over one existing reference (0: holds nothing).
    explicit GsTexture(std::int64_t handle) noexcept : handle_(handle) {}
    GsTexture(GsTexture&& other) noexcept;
    GsTexture& operator=(GsTexture&& other) noexcept;
    GsTexture(const GsTexture&) = delete;
    GsTexture& operator=(const GsTexture&) = delete;
    ~GsTexture();

    std::int64_t handle() const noexcept { return handle_; }

    // Only inside the draw hook.
    bool bindShaderResource(std::int32_t unit) const;
    void unbindShaderResource() const;
    void destroy();

  private:
    std::int64_t handle_ = 0;
};

}  // namespace nimbic
