/*
 * Answers which slice or transition mark lies under a canvas point, by turning slice times into
 * canvas x and row tops into canvas y with the stored view. The caller first finds a slice and
 * then passes that SliceHit on to find a transition, since the mark's box is measured from the
 * centre and height of the slice's row.
 */
#include "ui/widget/track/input/timeline_hit_test.h"

#include <cmath>
#include <set>

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "drawable/edit_transition_slice.h"
#include "ui/widget/track/logic/timeline_time.h"

namespace cutloom {

TimelineHitTest::TimelineHitTest(const EditProject& project, const TimelineView& view)
    : project_(project), view_(view), rows_(TrackRows::of(project)) {}

double TimelineHitTest::xOf(std::int64_t time) const {
    return timeToX(time, view_.pixelsPerSecond, view_.offsetX);
}

TimelineHitTest::SliceHit TimelineHitTest::findSliceAtPos(CanvasPoint point) const {
    for (const TrackRow& row : rows_.rows()) {
        const double top = canvasTop(row);
        if (!(top + kRowTopGap <= point.y && point.y < top + row.height)) continue;
        for (const std::shared_ptr<EditSlice>& slice : row.track->slices()) {
            if (slice->type() == EditSliceType::transition) continue;
            // A selected slice drawn from 100 to 200 is hit from 93 up to, but not including, 207.
            // Where this margin reaches over a neighbour, the slice earlier in the list wins.
            const double margin = slice->selected() ? kSelectedMargin : 0;
            if (xOf(slice->start()) - margin <= point.x && point.x < xOf(slice->end()) + margin)
                return SliceHit{slice, top + row.height / 2, row.height};
        }
    }
    return {};
}

std::int64_t TimelineHitTest::transitionPts(const EditTransitionSlice& transition) {
    const std::shared_ptr<EditSlice> left = transition.leftSlice();
    const std::shared_ptr<EditSlice> right = transition.rightSlice();
    if (left && right) return transition.start();
    if (right) return right->start();
    // With the left slice ending at 5000 and a length of 2000, the mark begins at 3000.
    if (left) return left->end() - transition.duration();
    return transition.start();
}

bool TimelineHitTest::inMarkBox(const EditTransitionSlice& transition, CanvasPoint point, double centerY,
                                double band) const {
    const std::int64_t pts = transitionPts(transition);
    const double left = xOf(pts);
    const double right = xOf(pts + transition.duration() + transition.dTime());
    return left <= point.x && point.x < right && centerY - band <= point.y && point.y < centerY + 4;
}

std::shared_ptr<EditTransitionSlice> TimelineHitTest::findClickTransition(const SliceHit& hit,
                                                                          CanvasPoint point) const {
    if (!hit.slice || !project_.getSliceTrack(*hit.slice)) return nullptr;
    // std::round takes halves away from zero.
    const double band = std::round(hit.rowHeight / 2.4) - 4;
    if (auto after = project_.getTransitionByLeftSlice(hit.slice.get()))
        if (inMarkBox(*after, point, hit.rowCenterY, band)) return after;
    if (auto before = project_.getTransitionByRightSlice(hit.slice.get()))
        if (inMarkBox(*before, point, hit.rowCenterY, band)) return before;
    return nullptr;
}

// Reads the selection flags at the time of the call, so a slice selected after construction is
// counted. The set keeps a slice listed twice from passing for a group.
std::size_t TimelineHitTest::selectedSliceCount() const {
    std::set<const EditSlice*> seen;
    for (const TrackRow& row : rows_.rows())
        for (const std::shared_ptr<EditSlice>& slice : row.track->slices())
            if (slice->selected() && slice->type() != EditSliceType::transition) seen.insert(slice.get());
    return seen.size();
}

}  // namespace cutloom
