#pragma once

#include <cstdint>
#include <vector>

#include "nimbic/geometry.h"

namespace nimbic {

class GsItem;

// Holds one reference to a media core scene. Move-only: the reference is released exactly once, by
// destroy() or by the destructor. Confined to the thread that made it.
class GsScene {
  public:
    // Holds nothing (handle 0) when a side is above the device's limit (GL_MAX_TEXTURE_SIZE).
    static GsScene create(std::uint32_t width, std::uint32_t height);
    // Takes over one existing reference (0: holds nothing).
    explicit GsScene(std::int64_t handle) noexcept : handle_(handle) {}
    GsScene(GsScene&& other) noexcept;
    GsScene& operator=(GsScene&& other) noexcept;
    GsScene(const GsScene&) = delete;
    GsScene& operator=(const GsScene&) = delete;
    ~GsScene();

    std::int64_t handle() const noexcept { return handle_; }

    Size size() const;
    // The scene takes (or drops) a reference of its own; the item wrapper keeps its reference.
    void addItem(const GsItem& item) const;
    void removeItem(const GsItem& item) const;
    void sortItem() const;
    // New wrappers in draw order, one new reference each; empty after destroy().
    std::vector<GsItem> items() const;
    void destroy();

  private:
    std::int64_t handle_ = 0;
};

}  // namespace nimbic
