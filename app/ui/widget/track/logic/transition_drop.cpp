/*
 * Works out the drop box of a dragged transition and the slices it touches. boxCorner gives the
 * corner, box makes the rectangle from it, and candidates tests such a rectangle against the rows.
 * The test is done in canvas pixels, with both scroll offsets subtracted from the slices, so the
 * box must not be in unscrolled coordinates. Nothing is stored here: the earlier result comes in
 * as `current` and is used only to choose the tints.
 */
#include "ui/widget/track/logic/transition_drop.h"

#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "ui/widget/track/logic/highlight_colors.h"
#include "ui/widget/track/logic/timeline_time.h"
#include "ui/widget/track/logic/track_rows.h"

namespace cutloom {

CanvasPoint TransitionDrop::boxCorner(CanvasPoint dragImageCorner) {
    return CanvasPoint{dragImageCorner.x, dragImageCorner.y + kBoxHeight};
}

CanvasRect TransitionDrop::box(CanvasPoint corner, double pps) {
    return CanvasRect{corner.x, corner.y, corner.x + 2 * pps, corner.y + kBoxHeight};
}

std::vector<TempSelectModel> TransitionDrop::candidates(const TrackRows& rows, const CanvasRect& box,
                                                        double pps, double offsetX, double offsetY,
                                                        const std::vector<TempSelectModel>& current,
                                                        const HighlightColors& colors) {
    std::vector<TempSelectModel> found;
    for (const TrackRow& row : rows.rows()) {
        const EditTrackType type = row.track->type();
        if (type != EditTrackType::video && type != EditTrackType::image) continue;
        const double top = row.top - offsetY;
        // A box coming from above must reach more than 2 px into the row: with a top of 40, a box
        // bottom of 42 misses and 43 hits.
        if (!(box.top < top + row.height && box.bottom > top + 2)) continue;
        for (const std::shared_ptr<EditSlice>& slice : row.track->slices()) {
            if (slice->type() == EditSliceType::transition) continue;
            const double margin = slice->selected() ? kSelectedMargin : 0;
            const double startX = timeToX(slice->start(), pps, offsetX);
            const double endX = timeToX(slice->end(), pps, offsetX);
            // The margin widens the slice at both ends: a selected slice starting at x = 100 is
            // hit once the box's right edge passes 93.
            if (box.left < endX + margin && box.right > startX - margin)
                found.push_back(TempSelectModel{slice, row.track, colors.colorFor(*slice, current)});
        }
    }
    return found;
}

}  // namespace cutloom
