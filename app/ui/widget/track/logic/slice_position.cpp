/*
 * Turns a slice's times into its canvas box, letting the gesture in progress override the stored
 * start and end without changing the slice itself.
 */
#include "ui/widget/track/logic/slice_position.h"

#include "drawable/edit_slice.h"
#include "ui/widget/track/logic/temp_edit_model.h"
#include "ui/widget/track/logic/timeline_time.h"

namespace cutloom {

CanvasRect getSlicePosition(const EditSlice& slice, const TempEditModel& temp, double offsetX, double rowTop,
                            double rowHeight, double pps) {
    TimeSpan span{slice.start(), slice.end()};
    double top = rowTop + kSliceInset;
    // Slices are matched by address, and this test comes first, so a trimmed slice that is also
    // selected ignores the group move.
    if (temp.isEditing && temp.slice.get() == &slice) {
        span = TimeSpan{temp.startPts, temp.startPts + temp.duration};
        top += temp.offsetY;
    } else if (temp.isMoving && slice.selected() && temp.offsetX != 0) {
        span = moveSpan(span, px2time(temp.offsetX, pps));
    }
    return CanvasRect{timeToX(span.start, pps, offsetX), top, timeToX(span.end, pps, offsetX),
                      top + rowHeight - 2 * kSliceInset};
}

}  // namespace cutloom
