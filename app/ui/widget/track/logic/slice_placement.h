#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "undo/change.h"

namespace cutloom {

class EditProject;
class EditSlice;
class EditTrack;

// Fits a slice into a track after a move, a drop or a paste, pushing later slices out of its way.
class SlicePlacement {
  public:
    using Changes = std::vector<std::unique_ptr<Change>>;
    // The changes that re-fit the transitions at a moved slice's ends, applied at once
    // (EditProject::updateTransitionSlicePts).
    using TransitionRefit = std::function<Changes(const std::shared_ptr<EditSlice>& slice)>;

    static constexpr double kWindowPx = 30;  // insertion window before the start

    SlicePlacement(EditProject& project, double pixelsPerSecond, TransitionRefit refit);

    // The changes that fit `slice`, starting at `start` (its start, or the start a change made before in the
    // same step gives it), into `track`. Over the track's other slices:
    // those starting at or after `start` are pushed; one starting less than the window before `start` while
    // `start` lies before its middle is pushed too, and the slice then goes to the window's start floored to
    // the grid; of the rest, the one that starts last is the predecessor, whose end the slice never starts
    // before (nor before 0). Pushed slices move, by ascending start, only as far as needed to clear the one
    // before them. Every change is applied at once, so that later steps read the new starts, and is returned
    // for the undo step: the placed slice's first, then each pushed slice's, each followed by its transition
    // refit. Empty when there is neither a predecessor nor a slice to push.
    Changes place(const std::shared_ptr<EditSlice>& slice, std::int64_t start, const EditTrack& track) const;

  private:
    void moveTo(const std::shared_ptr<EditSlice>& slice, std::int64_t start, Changes& changes) const;

    EditProject& project_;
    double pps_;
    TransitionRefit refit_;
};

}  // namespace cutloom
