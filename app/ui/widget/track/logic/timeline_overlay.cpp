/*
 * Computes the geometry drawn around the slices from the project, the gesture state and the
 * viewport, and paints nothing itself. Both background() and build() stack the rows afresh through
 * TrackRows, so folded tracks drop out and nothing is kept between calls. build() takes its boxes
 * from getSlicePosition, so a frame follows its slice while that is trimmed or moved. The other
 * parts of the overlay stay empty unless their own condition in the gesture or the project holds.
 */
#include "ui/widget/track/logic/timeline_overlay.h"

#include <algorithm>
#include <cmath>

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "ui/widget/track/logic/slice_position.h"
#include "ui/widget/track/logic/temp_edit_model.h"
#include "ui/widget/track/logic/timeline_palette.h"
#include "ui/widget/track/logic/timeline_time.h"
#include "ui/widget/track/logic/track_rows.h"
#include "ui/widget/track/logic/transition_drop.h"

namespace cutloom {

namespace {

// The frame sits inside the slice box: 1 px in from its ends and 0.9 px from its top and bottom.
constexpr double kFrameInsetX = 1;
constexpr double kFrameInsetY = 0.9;
constexpr double kDashPeriod = 6;
constexpr double kDashLength = 4;

}  // namespace

std::vector<FilledRect> TimelineOverlay::background(const EditProject& project, const TimelineView& view) {
    std::vector<FilledRect> lines{{CanvasRect{0, 0, view.width, 1}, timeline_palette::kRowLine}};
    const TrackRows rows = TrackRows::of(project);
    for (const TrackRow& row : rows.rows()) {
        const double y = row.bottom() - view.offsetY;
        lines.push_back({CanvasRect{0, y, view.width, y + 1}, timeline_palette::kRowLine});
    }
    lines.push_back(leftEdge(view));
    return lines;
}

FilledRect TimelineOverlay::leftEdge(const TimelineView& view) {
    return {CanvasRect{0, 0, 1, view.height}, timeline_palette::kLeftEdge};
}

TimelineOverlay TimelineOverlay::build(const EditProject& project, const TempEditModel& temp,
                                       const TimelineView& view) {
    const double pps = view.pixelsPerSecond;
    TimelineOverlay overlay;
    const TrackRows rows = TrackRows::of(project);
    for (const TrackRow& row : rows.rows()) {
        for (const std::shared_ptr<EditSlice>& slice : row.track->slices()) {
            if (!slice->selected() || slice->type() == EditSliceType::transition) continue;
            const CanvasRect rect =
                getSlicePosition(*slice, temp, view.offsetX, row.top - view.offsetY, row.height, pps);
            // A box outside the canvas gets no frame, but one that just touches the right side
            // does: with a width of 800, a rect.left of 800 is kept and 801 is skipped.
            if (rect.left > view.width || rect.right < 1 || rect.top + kFrameInsetY > view.height ||
                rect.bottom - kFrameInsetY < 1)
                continue;
            const CanvasRect frame{rect.left + kFrameInsetX, rect.top + kFrameInsetY,
                                   rect.right - kFrameInsetX, rect.bottom - kFrameInsetY};
            const double handleY = frame.top + frame.height() / 2;
            // The handles are centred on the slice's real edges, 1 px outside the frame's ends,
            // and halfway down the frame.
            overlay.frames.push_back(
                SelectionFrame{frame, CanvasPoint{rect.left, handleY}, CanvasPoint{rect.right, handleY}});
        }
    }
    if (temp.isSelecting) overlay.rubberBand = CanvasRect::spanning(temp.selectStart, temp.selectEnd);
    if (temp.isDragOver) overlay.dropBox = TransitionDrop::box(temp.dragPosition, pps);
    // Not limited to the canvas: a cursor that is scrolled out of view gives an x below 0 or above
    // the width.
    if (project.previewPts() > 0) overlay.cursorX = timeToX(project.previewPts(), pps, view.offsetX);
    if (temp.isEditing && temp.isAligned) {
        overlay.guideX = timeToX(temp.alignPts, pps, view.offsetX);
        // Only whole periods get a dash: a height of 100 gives floor(100 / 6) = 16 dashes, the
        // last from 90 to 94, and nothing below that.
        const auto dashes = static_cast<int>(std::floor(view.height / kDashPeriod));
        for (int k = 0; k < dashes; ++k)
            overlay.guideDashes.push_back(
                GuideDash{kDashPeriod * k, std::min(kDashPeriod * k + kDashLength, view.height)});
    }
    return overlay;
}

}  // namespace cutloom
