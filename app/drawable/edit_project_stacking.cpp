// The stacking order operations of EditProject (one level down or up among the slices overlapping on screen).
#include <algorithm>

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "drawable/stacking_geometry.h"
#include "nimbic/gs_item.h"
#include "nimbic/gs_item_ffi.h"
#include "undo/slice_z_change.h"

namespace cutloom {

std::vector<std::unique_ptr<Change>> EditProject::moveToNext(const std::shared_ptr<EditSlice>& slice) {
    return moveInStack(slice, true);
}

std::vector<std::unique_ptr<Change>> EditProject::moveToPrevious(const std::shared_ptr<EditSlice>& slice) {
    return moveInStack(slice, false);
}

// With a the slice's z: every slice with an item on the candidate tracks on the wanted side of a (a
// included) forms the range; p is the nearest one past a that is visible, selectable and overlaps the slice
// on screen, b its z. The slices of the range with z between b and a (both included) take those z values
// again: sorted away from a, the others first, then p, then the slice, so the slice ends just past p and the
// ones between move one place towards a, overlapping or not.
std::vector<std::unique_ptr<Change>> EditProject::moveInStack(const std::shared_ptr<EditSlice>& slice,
                                                              bool down) {
    std::vector<std::unique_ptr<Change>> changes;
    if (!slice || !slice->gsItem()) return changes;
    const std::int32_t a = slice->z();
    const Corners corners = getVertices(*slice->gsItem());

    std::vector<EditTrackType> candidates;
    if (slice->type() == EditSliceType::video || slice->type() == EditSliceType::image)
        candidates = {EditTrackType::video, EditTrackType::image};
    else if (slice->type() == EditSliceType::text)
        candidates = {EditTrackType::text};
    if (candidates.empty()) return changes;

    std::vector<std::shared_ptr<EditSlice>> range;
    std::shared_ptr<EditSlice> p;
    for (EditTrackType type : candidates) {
        for (const std::shared_ptr<EditTrack>& track : getTypeTracks(type)) {
            for (const std::shared_ptr<EditSlice>& other : track->slices()) {
                const nimbic::GsItem* item = other->gsItem();
                if (!item) continue;
                const std::int32_t z = other->z();
                if (down ? z > a : z < a) continue;
                range.push_back(other);
                if (other == slice || z == a) continue;
                if (!nimbic::GsItemFFI::gsItemIsSelectable(item->handle()) || !item->isVisible()) continue;
                if (!isIntersecting(corners, getVertices(*item))) continue;
                if (!p || (down ? z > p->z() : z < p->z())) p = other;
            }
        }
    }
    if (!p) return changes;
    const std::int32_t b = p->z();
    const std::int32_t low = std::min(a, b);
    const std::int32_t high = std::max(a, b);

    std::vector<std::int32_t> values;
    std::vector<std::shared_ptr<EditSlice>> between;
    for (const std::shared_ptr<EditSlice>& held : range) {
        const std::int32_t z = held->z();
        if (z < low || z > high) continue;
        values.push_back(z);
        if (held != slice && held != p) between.push_back(held);
    }
    const auto awayFromA = [down](std::int32_t x, std::int32_t y) { return down ? x > y : x < y; };
    std::sort(values.begin(), values.end(), awayFromA);
    std::stable_sort(between.begin(), between.end(),
                     [&](const auto& x, const auto& y) { return awayFromA(x->z(), y->z()); });
    between.push_back(p);
    between.push_back(slice);
    for (std::size_t i = 0; i < between.size() && i < values.size(); ++i) {
        const std::int32_t before = between[i]->z();
        if (before != values[i])
            changes.push_back(std::make_unique<SliceZChange>(*this, between[i], before, values[i]));
    }
    return changes;
}

}  // namespace cutloom
