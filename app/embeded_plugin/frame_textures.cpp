/*
 * Turns a frame answer into owned texture slots and later gives the references back. fromAnswer
 * wraps first and judges the shape afterwards, so a rejected answer still releases what it
 * brought. destroy() leaves the slots filled, so count() is the same before and after it.
 */
#include "embeded_plugin/frame_textures.h"

#include <string_view>

namespace cutloom {

using embedder::Value;

std::optional<FrameTextures> FrameTextures::fromAnswer(const Value::Map& answer) {
    constexpr std::array<std::string_view, 3> kTextureKeys = {"texture0", "texture1", "texture2"};
    FrameTextures frame;
    bool shaped = true;
    // Ownership first: every integer texture is wrapped, whatever else the answer holds.
    for (std::size_t slot = 0; slot < kTextureKeys.size(); ++slot) {
        const auto found = answer.find(kTextureKeys[slot]);
        const bool present = found != answer.end() && !found->second.isNull();
        // A null or missing second or third texture leaves its slot empty and the shape intact:
        // texture0 = 7 with the other two null gives a count of 1.
        if (present && found->second.isInt())
            frame.slots_[slot].emplace(found->second.asInt());
        else if (present || slot == 0)
            shaped = false;  // a texture of another kind, or no first texture
    }
    for (std::string_view key : {"width", "height", "pixelFormat"}) {
        const auto found = answer.find(key);
        if (found == answer.end() || !found->second.isInt()) shaped = false;
    }
    if (!shaped) return std::nullopt;  // the wrapped references are released here
    return frame;
}

// The range check comes first, so an index of 4 or more answers null without reading the array.
const nimbic::GsTexture* FrameTextures::texture(std::size_t slot) const {
    return slot < kSlots && slots_[slot] ? &*slots_[slot] : nullptr;
}

std::size_t FrameTextures::count() const {
    std::size_t present = 0;
    for (const std::optional<nimbic::GsTexture>& slot : slots_)
        if (slot) ++present;
    return present;
}

void FrameTextures::destroy() {
    for (std::optional<nimbic::GsTexture>& slot : slots_)
        if (slot) slot->destroy();
}

}  // namespace cutloom
