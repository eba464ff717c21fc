#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "drawable/edit_types.h"
#include "ui/widget/track/logic/timeline_time.h"
#include "ui/widget/track/logic/track_rows.h"

namespace cutloom {

class EditProject;
class EditSlice;
class EditTrack;
class SliceFactsSource;
struct TempEditModel;

// Whether a moved slice snaps to the edges of slices on other tracks (TrackViewportModel::autoAlignment).
enum class Snapping { off, on };

// Where a slice goes while one of its ends or the whole slice is dragged. Each rule writes the provisional
// values into the gesture state and nothing into the project; the canvas repaints from them and its release
// commits them. Edges land on the frame grid and are counted in frames: a drag of 0 ms changes nothing, a
// move by k frames moves both edges k frames, and a length is the difference of its edges.
//
// A slice on no track (removed meanwhile) gets no neighbour limits and stays in its row.
class SliceGestureRules {
  public:
    static constexpr std::int64_t kShortestSliceMs = 30;
    static constexpr double kShortestSlicePx = 10;
    static constexpr std::int64_t kSnapMs = 30;  // a snap reaches this far at least
    static constexpr double kSnapPx = 10;        // and less than this far on screen
    // Longest length of an audio slice whose media information was never read.
    static constexpr std::int64_t kUnprobedAudioMs = 1000;

    // A snapshot of the rows is taken here: make the rules again when tracks or their folding change.
    SliceGestureRules(const EditProject& project, const SliceFactsSource& facts, double pixelsPerSecond,
                      Snapping snapping);

    // Trim of the right end by dx px from the press: writes temp.duration. The length is at least the
    // shortest trim length, ends at the next slice of the track at the latest (meeting it exactly), and never
    // runs past the media's end (media duration - in-point; the current length without media information,
    // 1000 ms for audio without it); these limits win over the shortest length.
    void moveRightBar(const EditSlice& slice, double dx, TempEditModel& temp) const;
    // Trim of the left end: the right end stays, writes temp.startPts and temp.duration. The start stays at
    // or after the end of the previous slice of the track and at or after 0, the in-point at or above 0, and
    // the length at least the shortest trim length unless those bounds leave less.
    void moveLeftBar(const EditSlice& slice, double dx, TempEditModel& temp) const;
    // Move by (dx, dy) px: writes temp.startPts, temp.duration, temp.offsetY and the snap guide (isAligned,
    // alignPts). dy is held within the rows of the slice's track type.
    void moveCenter(const EditSlice& slice, double dx, double dy, TempEditModel& temp) const;

    // The latest end among the track's other slices that end at or before the slice's start; -1 when none.
    static std::int64_t startTimeEdge(const EditTrack& track, const EditSlice& slice);
    // The earliest start among the track's other slices that start at or after the slice's start; -1 when
    // none.
    static std::int64_t endTimeEdge(const EditTrack& track, const EditSlice& slice);
    // The unscrolled top of the first row holding the slice; 0 when none does.
    double sliceOffsetY(const EditSlice& slice) const;
    // The track of the type at unscrolled y (TrackRows::targetTrack).
    std::shared_ptr<EditTrack> targetTrack(EditTrackType type, double y) const;

    // The shortest length a trim leaves, in frames.
    std::int64_t shortestFrames() const { return shortestTrimFrames(pps_); }

  private:
    struct SnapCandidate {
        TimeSpan span;
        std::int64_t guide = 0;
        std::int64_t distance = 0;
    };

    // The latest end the slice's media allow, or none for kinds without a limit.
    std::optional<std::int64_t> mediaEndLimit(const EditSlice& slice) const;
    std::optional<SnapCandidate> snapCandidate(const EditSlice& slice, TimeSpan moved) const;

    const EditProject& project_;
    const SliceFactsSource& facts_;
    double pps_;
    Snapping snapping_;
    TrackRows rows_;
};

}  // namespace cutloom
