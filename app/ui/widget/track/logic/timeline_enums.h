#pragma once

#include <QString>

namespace cutloom {

// What a slice view draws inside its box.
enum class PaintType { unknow, image, video, audio };
// What the current press on the canvas does: nothing, move the slice, or trim its left or right end.
enum class TouchMode { none, center, left, right };

// "PaintType." and "TouchMode." followed by the value's name.
QString toString(PaintType type);
QString toString(TouchMode mode);

}  // namespace cutloom
