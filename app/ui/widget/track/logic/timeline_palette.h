#pragma once

#include <array>

#include "ui/widget/track/logic/rgba.h"

namespace cutloom::timeline_palette {

// Slice fills by kind, normal and under the pointer.
inline constexpr Rgba kTextSlice = Rgba::fromRgb(0x96C472);
inline constexpr Rgba kTextSliceHovered = Rgba::fromRgb(0x6EB336);
inline constexpr Rgba kAudioSlice = Rgba::fromRgb(0xBCB3FC);
inline constexpr Rgba kAudioSliceHovered = Rgba::fromRgb(0x9E90FA);
inline constexpr Rgba kPictureSlice = Rgba::fromRgb(0x80B7FA);
inline constexpr Rgba kPictureSliceHovered = Rgba::fromRgb(0x62A4F3);

// Tints of the slices under a dragged transition, in the order they are drawn from.
inline constexpr std::array<Rgba, 4> kHighlights{Rgba::fromRgb(0x34FF63), Rgba::fromRgb(0xFF3434),
                                                 Rgba::fromRgb(0xAF5CFF), Rgba::fromRgb(0xF9D05B)};

// Background lines and the overlay.
inline constexpr Rgba kRowLine = Rgba::fromRgb(0xF1F1F1);
inline constexpr Rgba kLeftEdge = Rgba::fromRgb(0xA0A0A0);
inline constexpr Rgba kSelectionFrame = Rgba::fromRgb(0xE69A33);
inline constexpr Rgba kTrimHandleFill = Rgba::fromRgb(0xFFFF34, 204);
inline constexpr Rgba kTrimHandleOutline = Rgba::fromRgb(0x35351C);
inline constexpr Rgba kRubberBandFill = Rgba::fromRgb(0xB7D5EC, 128);
inline constexpr Rgba kRubberBandOutline = Rgba::fromRgb(0x0064B3);
inline constexpr Rgba kDropBox = Rgba::fromRgb(0xFF0000, 128);
inline constexpr Rgba kPlayCursor = Rgba::fromRgb(0xFF0000);
inline constexpr Rgba kSnapGuide = Rgba::fromRgb(0x8080FF);

}  // namespace cutloom::timeline_palette
