#pragma once

#include <cstdint>
#include <string>

#include "nimbic/geometry.h"

namespace nimbic {

class GsConstantBuffer;
class GsTexture;

// Holds one reference to a media core scene item. Move-only: the reference is released exactly once, by
// destroy() or by the destructor. Equal handles mean the same native item. Confined to its thread.
class GsItem {
  public:
    static GsItem create(double width, double height);
    // Takes over one existing reference (0: holds nothing).
    explicit GsItem(std::int64_t handle) noexcept : handle_(handle) {}
    GsItem(GsItem&& other) noexcept;
    GsItem& operator=(GsItem&& other) noexcept;
    GsItem(const GsItem&) = delete;
    GsItem& operator=(const GsItem&) = delete;
    ~GsItem();

    std::int64_t handle() const noexcept { return handle_; }

    // The centre in scene pixels from the scene centre, y downwards.
    Offset pos() const;
    void setPos(Offset pos) const;
    Size size() const;
    void setSize(Size size) const;
    // Radians.
    double rotation() const;
    void setRotation(double rotation) const;
    std::int32_t z() const;
    void setZ(std::int32_t z) const;
    bool isKeepAspect() const;
    void setKeepAspect(bool keep) const;
    void setSelected(bool selected) const;
    bool isVisible() const;
    void setVisible(bool visible) const;
    void setSelectable(bool selectable) const;
    void setHoverable(bool hoverable) const;
    void setHovered(bool hovered) const;
    void cropSize(Size size) const;
    // A program registered with GsDevice::addShader, or the built-in "rgba".
    void setShader(const std::string& name) const;
    void enableDraw() const;
    void disableDraw() const;
    // Replaces all four slots (texture units 0 to 3); null leaves a slot empty. The item takes references of
    // its own, so the texture wrappers may be destroyed afterwards.
    void setTexture(const GsTexture* texture, const GsTexture* texture1 = nullptr,
                    const GsTexture* texture2 = nullptr, const GsTexture* texture3 = nullptr) const;
    void setConstantBuffer(const GsConstantBuffer& buffer) const;
    void destroy();

  private:
    std::int64_t handle_ = 0;
};

}  // namespace nimbic
