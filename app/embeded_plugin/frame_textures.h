#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "embedder/value.h"
#include "nimbic/gs_texture.h"

namespace cutloom {

// The media core textures of one decoded video or Lottie frame, in four slots: "texture0" to "texture2" of
// the host's answer and an always empty fourth. Each texture the host handed over carries one reference that
// now belongs to the UI: the caller sets the textures on its scene item (which takes references of its own)
// and then calls destroy(), which releases each of them exactly once. A frame dropped without destroy()
// releases them from its destructor. Move-only; on the thread that read it.
class FrameTextures {
  public:
    static constexpr std::size_t kSlots = 4;

    // Takes over every texture of a frame answer: "width", "height" and "pixelFormat" integers, "texture0"
    // an integer, "texture1" and "texture2" integers or null. None for another shape; the references that
    // did arrive are released then, so nothing the host handed over is lost.
    static std::optional<FrameTextures> fromAnswer(const embedder::Value::Map& answer);

    // The texture in a slot, or null for an empty slot. destroy() releases textures but keeps the slots, so
    // a released one answers a wrapper whose handle is 0.
    const nimbic::GsTexture* texture(std::size_t slot) const;
    // Slots that received a texture.
    std::size_t count() const;
    // Releases the reference of every texture present, in slot order; a second call releases nothing.
    void destroy();

  private:
    std::array<std::optional<nimbic::GsTexture>, kSlots> slots_;
};

}  // namespace cutloom
