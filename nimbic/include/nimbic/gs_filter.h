#pragma once

#include <cstdint>
#include <optional>

namespace nimbic {

class GsItem;
class GsTexture;

// Owns a media core filter (a plain object): an off-screen target that renders one item into its own texture
// in the filter step. Move-only: destroy() or the destructor detaches it, then deletes it, exactly once.
// Confined to its thread.
class GsFilter {
  public:
    // Holds nothing (handle 0) when a side is above the device's limit (GL_MAX_TEXTURE_SIZE).
    static GsFilter create(std::uint32_t width, std::uint32_t height);
    explicit GsFilter(std::int64_t handle) noexcept : handle_(handle) {}
    GsFilter(GsFilter&& other) noexcept;
    GsFilter& operator=(GsFilter&& other) noexcept;
    GsFilter(const GsFilter&) = delete;
    GsFilter& operator=(const GsFilter&) = delete;
    ~GsFilter();

    std::int64_t handle() const noexcept { return handle_; }

    // The item the filter renders (null: none); the filter holds its own reference.
    void setGsItem(const GsItem* item) const;
    // A new wrapper over a new reference to the output texture, or none. Drawable only while the filter
    // exists.
    std::optional<GsTexture> outputTexture() const;
    void attach() const;
    void detach() const;
    void destroy();

  private:
    std::int64_t handle_ = 0;
};

}  // namespace nimbic
