#pragma once

#include <memory>
#include <vector>

#include "drawable/edit_types.h"

namespace cutloom {

class EditProject;
class EditSlice;
class EditTrack;

// One visible track of the timeline: its track, the unscrolled top (from 0 at the top of the first row) and
// its height. On the canvas the top moves up by TrackViewportModel::offsetY.
struct TrackRow {
    std::shared_ptr<EditTrack> track;
    double top = 0;
    double height = 0;
    double bottom() const { return top + height; }
};

// The rows of the timeline, stacked in the project's track order (video, image, music, audio, text). A
// folded track has no row: it is not drawn, hit or dropped on, and the rows below move up. A snapshot: made
// again whenever the tracks or their folding may have changed (it is cheap).
class TrackRows {
  public:
    explicit TrackRows(const std::vector<std::shared_ptr<EditTrack>>& tracks);
    static TrackRows of(const EditProject& project);

    // 40 px for the default video track, 34 for the other default tracks and the extra video tracks, 30 for
    // the other extra tracks.
    static double heightOf(const EditTrack& track);

    const std::vector<TrackRow>& rows() const { return rows_; }
    double totalHeight() const { return rows_.empty() ? 0 : rows_.back().bottom(); }
    // The track's row; null when the track is folded or not in the list.
    const TrackRow* rowOf(const EditTrack& track) const;
    // The first row whose track holds the slice; null when none does.
    const TrackRow* rowHolding(const EditSlice& slice) const;
    // The first and the last row of a track type (the rows of a type are consecutive); null without one.
    const TrackRow* firstOfType(EditTrackType type) const;
    const TrackRow* lastOfType(EditTrackType type) const;

    // The track of the type that a slice or drop at the unscrolled y lands on: the first row of the type when
    // y <= 0 or y lies above that row, else the last row of the type whose top is at or above y. Null when
    // the type has no row.
    std::shared_ptr<EditTrack> targetTrack(EditTrackType type, double y) const;

  private:
    std::vector<TrackRow> rows_;
};

}  // namespace cutloom
