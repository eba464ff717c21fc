#pragma once

#include <array>
#include <cstdint>
#include <forward_list>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace cutloom {

// The child elements the ".clw2" reader asks for: each name is found by one switch on it, not by comparing
// it with every name asked for (a slice has some twenty children).
enum class WorksXmlKey : unsigned char {
    start,
    duration,
    offset,
    path,
    name,
    volume,
    mute,
    uuid,
    type,
    previewRect,
    roration,
    stretch,
    clipRect,
    originalSize,
    transparent,
    z,
    contrast,
    bright,
    highlight,
    hue,
    temperature,
    saturation,
    font,
    color,
    backgroundcolor,
    backgroundtransparent,
    borderwidth,
    bordercolor,
    outlinewidth,
    outlinetransparent,
    outlinecolor,
    border,
    outline,
    content,
    width,
    height,
    startframe,
    durationframe,
    fromUUid,
    toUUid,
    none
};

// The key of a child element's name; none for a name the reader does not ask for.
WorksXmlKey worksXmlKeyOf(std::string_view name);

// The texts of one entry's child elements (a slice, a material, a transition, the scene), by the format's
// rules of missing and unparsable values; the first child of a name counts. The texts are views into the
// parsed buffer, which must outlive the fields, or into the fields' own storage.
class WorksXmlFields {
  public:
    // Keeps the first text given for a key; other keys are ignored.
    void set(WorksXmlKey key, std::string_view text) {
        if (key == WorksXmlKey::none) return;
        Slot& slot = slots_[static_cast<std::size_t>(key)];
        if (slot.present) return;
        slot.present = true;
        slot.text = text;
    }
    // Whether a text is still wanted for the key (none given yet).
    bool wants(WorksXmlKey key) const {
        return key != WorksXmlKey::none && !slots_[static_cast<std::size_t>(key)].present;
    }
    // Keeps a text made for this entry (joined or unescaped) as long as the fields.
    std::string_view keep(std::string text) { return kept_.emplace_front(std::move(text)); }

    // The element's text, or none when there is no such element.
    std::optional<std::string_view> text(WorksXmlKey key) const {
        const Slot& slot = slots_[static_cast<std::size_t>(key)];
        if (!slot.present) return std::nullopt;
        return slot.text;
    }
    std::optional<QString> qstring(WorksXmlKey key) const;
    // Missing: no value and not present; present but not an integer: present without a value.
    struct Integer {
        bool present = false;
        std::optional<std::int64_t> value;
    };
    Integer integer(WorksXmlKey key) const;

  private:
    struct Slot {
        bool present = false;
        std::string_view text;
    };
    static constexpr std::size_t kKeys = static_cast<std::size_t>(WorksXmlKey::none);
    std::array<Slot, kKeys> slots_{};
    std::forward_list<std::string> kept_;
};

}  // namespace cutloom
