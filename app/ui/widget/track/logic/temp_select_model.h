#pragma once

#include <memory>

#include "ui/widget/track/logic/rgba.h"

namespace cutloom {

class EditSlice;
class EditTrack;

// A slice under the box of a transition being dragged over the canvas, with its track and its tint.
struct TempSelectModel {
    std::shared_ptr<EditSlice> slice;
    std::shared_ptr<EditTrack> track;
    Rgba color;
};

}  // namespace cutloom
