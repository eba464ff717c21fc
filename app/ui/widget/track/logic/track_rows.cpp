/*
 * Stacks the visible tracks from y = 0 downwards and finds the row for a track, a slice, a type or
 * a height. The constructor does the whole layout, and the lookups then scan rows_. The row
 * pointers they return point into rows_, so they must not outlive this object; targetTrack returns
 * the shared track instead.
 */
#include "ui/widget/track/logic/track_rows.h"

#include "drawable/edit_project.h"
#include "drawable/edit_track.h"

namespace cutloom {

TrackRows::TrackRows(const std::vector<std::shared_ptr<EditTrack>>& tracks) {
    double top = 0;
    for (const std::shared_ptr<EditTrack>& track : tracks) {
        // Skipped tracks add nothing to `top`, so the rows have no gaps, and no row has a null
        // track, which the lookups rely on when they dereference row.track.
        if (!track || track->folded()) continue;
        const double height = heightOf(*track);
        rows_.push_back(TrackRow{track, top, height});
        top += height;
    }
}

TrackRows TrackRows::of(const EditProject& project) {
    return TrackRows(project.tracks());
}

double TrackRows::heightOf(const EditTrack& track) {
    const bool video = track.type() == EditTrackType::video;
    if (track.isDefault()) return video ? 40 : 34;
    return video ? 34 : 30;
}

const TrackRow* TrackRows::rowOf(const EditTrack& track) const {
    for (const TrackRow& row : rows_)
        if (row.track.get() == &track) return &row;
    return nullptr;
}

const TrackRow* TrackRows::rowHolding(const EditSlice& slice) const {
    for (const TrackRow& row : rows_)
        if (row.track->holds(slice)) return &row;
    return nullptr;
}

const TrackRow* TrackRows::firstOfType(EditTrackType type) const {
    for (const TrackRow& row : rows_)
        if (row.track->type() == type) return &row;
    return nullptr;
}

const TrackRow* TrackRows::lastOfType(EditTrackType type) const {
    for (auto row = rows_.rbegin(); row != rows_.rend(); ++row)
        if (row->track->type() == type) return &*row;
    return nullptr;
}

std::shared_ptr<EditTrack> TrackRows::targetTrack(EditTrackType type, double y) const {
    const TrackRow* first = firstOfType(type);
    if (!first) return nullptr;
    if (y <= 0 || y < first->top) return first->track;
    const TrackRow* found = first;
    // Tops ascend, so the last match wins without a break: with rows of the type at 0 and 40, y =
    // 45 gives the second, as does a y below them both.
    for (const TrackRow& row : rows_)
        if (row.track->type() == type && row.top <= y) found = &row;
    return found->track;
}

}  // namespace cutloom
