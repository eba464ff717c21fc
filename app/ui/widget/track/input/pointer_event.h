#pragma once

#include <cstdint>

#include "ui/widget/track/logic/canvas_geometry.h"

namespace cutloom {

// The buttons held during a pointer event, as bits (several may be held).
enum class PointerButton : unsigned { none = 0, primary = 1, secondary = 2, middle = 4 };

// What made the event: only a mouse makes a secondary press.
enum class PointerKind { mouse, touch, pen };

// One pointer event of the timeline canvas, in canvas pixels; `buttons` are those held at the event (for a
// release, those still held after it).
struct PointerEvent {
    CanvasPoint position;
    unsigned buttons = static_cast<unsigned>(PointerButton::primary);
    PointerKind kind = PointerKind::mouse;

    // A press with the secondary button alone, from a mouse.
    bool isSecondaryPress() const {
        return kind == PointerKind::mouse && buttons == static_cast<unsigned>(PointerButton::secondary);
    }
};

inline unsigned operator|(PointerButton a, PointerButton b) {
    return static_cast<unsigned>(a) | static_cast<unsigned>(b);
}

}  // namespace cutloom
