#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "ui/widget/track/logic/canvas_geometry.h"
#include "ui/widget/track/logic/rgba.h"
#include "ui/widget/track/logic/slice_facts.h"
#include "ui/widget/track/logic/timeline_enums.h"
#include "ui/widget/track/logic/transition_rect.h"

namespace cutloom {

class EditSlice;

// Everything a slice view draws for one visible slice; made afresh at every build of the canvas.
struct SlicePaintData {
    std::shared_ptr<EditSlice> slice;     // the slice shown, for matching views to slices across builds
    QString path;                         // media file of a video, image or audio slice; empty otherwise
    std::optional<SliceMedia> mediaInfo;  // of a video or audio slice
    CanvasRect rect;                      // the slice on the canvas
    std::vector<TransitionRect> transitionRects;  // marks of the transitions at its ends
    Rgba color;                                   // fill
    int thumbWidth = 0;                           // thumbnail size; both 0 when the kind has no picture size
    int thumbHeight = 0;
    std::int64_t offset = 0;    // media in-point shown, ms
    std::int64_t duration = 0;  // length shown, ms
    PaintType paintType = PaintType::unknow;
    bool isValid = true;  // the media are present
    QString name;         // file name, sticker name or subtitle text
};

}  // namespace cutloom
