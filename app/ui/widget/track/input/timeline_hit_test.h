#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ui/widget/track/logic/canvas_geometry.h"
#include "ui/widget/track/logic/timeline_view.h"
#include "ui/widget/track/logic/track_rows.h"

namespace cutloom {

class EditProject;
class EditSlice;
class EditTransitionSlice;

// What a point of the canvas hits: slices by their rows and spans, transition marks by their boxes. A
// snapshot of the rows and the viewport: make it again for every event.
class TimelineHitTest {
  public:
    static constexpr double kSelectedMargin = 7;  // selected slices are hit this far beyond their ends
    static constexpr double kRowTopGap = 2;       // a row is hit from its top + 2 to its bottom

    struct SliceHit {
        std::shared_ptr<EditSlice> slice;
        double rowCenterY = 0;  // canvas y of the middle of the slice's row
        double rowHeight = 0;
    };

    TimelineHitTest(const EditProject& project, const TimelineView& view);

    // The first slice (not a transition) of the first unfolded row, in row and list order, whose span (plus
    // the margin when it is selected) holds x, start included, and whose row holds y.
    SliceHit findSliceAtPos(CanvasPoint point) const;
    // The transition at the slice's end, else the one at its start, whose mark box holds the point (left and
    // top included): from the transition's start (transitionPts) across its length and gap, and vertically
    // from the row's middle - (round(h / 2.4) - 4) to the middle + 4. Null for no slice or one on no track.
    std::shared_ptr<EditTransitionSlice> findClickTransition(const SliceHit& hit, CanvasPoint point) const;
    // Where a transition's mark begins: its start with both slices; the right slice's start with only that
    // one; the left slice's end less the length with only a left slice; its start with none.
    static std::int64_t transitionPts(const EditTransitionSlice& transition);
    // Distinct selected slices (not transitions) on unfolded tracks.
    std::size_t selectedSliceCount() const;

    const TrackRows& rows() const { return rows_; }
    // Canvas top of a row.
    double canvasTop(const TrackRow& row) const { return row.top - view_.offsetY; }
    double xOf(std::int64_t time) const;

  private:
    bool inMarkBox(const EditTransitionSlice& transition, CanvasPoint point, double centerY,
                   double band) const;

    const EditProject& project_;
    TimelineView view_;
    TrackRows rows_;
};

}  // namespace cutloom
