#pragma once

#include "ui/widget/track/logic/canvas_geometry.h"

namespace cutloom {

class EditSlice;
struct TempEditModel;

// Inset of a slice box inside its row, top and bottom.
inline constexpr double kSliceInset = 0.4;

// The slice's box on the canvas, in a row whose canvas top (already scrolled) and height are given:
// 1. the slice being trimmed or moved: its provisional start and duration, lowered by the drag's offsetY;
// 2. a selected slice during a group move: its span moved by the drag (never before 0);
// 3. any other slice: its own span.
// The box runs from row top + 0.4 to row bottom - 0.4.
CanvasRect getSlicePosition(const EditSlice& slice, const TempEditModel& temp, double offsetX, double rowTop,
                            double rowHeight, double pps);

}  // namespace cutloom
