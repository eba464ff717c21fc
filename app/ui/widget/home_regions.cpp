/*
 * Maps the type of the slice under edit to a left panel, with the resource pane as the fallback.
 */
#include "ui/widget/home_regions.h"

#include "drawable/edit_slice.h"

namespace cutloom {

LeftPane leftPaneFor(const EditSlice* editingSlice) {
    if (editingSlice == nullptr) return LeftPane::Resources;
    switch (editingSlice->type()) {
        case EditSliceType::video:
            return LeftPane::Video;
        case EditSliceType::image:
            return LeftPane::Image;
        case EditSliceType::text:
            return LeftPane::Subtitle;
        case EditSliceType::music:
        case EditSliceType::audio:
            return LeftPane::Audio;
        case EditSliceType::transition:
            return LeftPane::Transition;
        case EditSliceType::unknow:
            // Leaving the switch instead of returning lets a value outside the listed cases reach
            // the same fallback below.
            break;
    }
    return LeftPane::Resources;
}

}  // namespace cutloom
