#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "drawable/span_index.h"

namespace cutloom {

class EditSlice;
class EditTrack;
class EditTransitionSlice;

// What one project knows about the time layout of its slices, kept up to date as they are added, removed,
// moved and trimmed: the spans under any time, the largest end (the project's duration), and which slices and
// transitions the next cursor refresh must visit. A slice or transition away from the cursor is idle (item
// hidden, decoders closed) once one refresh has visited it there, so a refresh visits only what lies under
// the cursor, what it left active last time, and what changed since; the result is what visiting everything
// would give, at a cost that does not grow with the project (the transitions' visible spans, which depend on
// their two slices, are checked by a plain scan of the transition list).
//
// Owned by its project, on the project's thread. Tracks and slices point back to it while they belong to the
// project (and carry its marks); the index clears those pointers when they leave and when it is destroyed.
class TimelineIndex {
  public:
    TimelineIndex() = default;
    ~TimelineIndex();
    TimelineIndex(const TimelineIndex&) = delete;
    TimelineIndex& operator=(const TimelineIndex&) = delete;

    // A track entering or leaving one of the project's track lists, with all its slices.
    void attachTrack(EditTrack& track);
    void detachTrack(EditTrack& track);
    // Slices joining or leaving a track of the project (called by the track).
    void addSlice(EditSlice& slice);
    void removeSlice(EditSlice& slice);
    // Transitions entering or leaving the project's transition list.
    void addTransition(EditTransitionSlice& transition);
    void removeTransition(EditTransitionSlice& transition);

    // From the slices themselves.
    void spanChanged(EditSlice& slice, std::int64_t oldStart, std::int64_t oldDuration);
    void markForRefresh(EditSlice& slice);

    bool holdsSlice(const EditSlice& slice) const;
    // A slice on the project's tracks or a transition in its list.
    bool holds(const EditSlice& slice) const;
    // The largest start + duration of the slices on the project's tracks; 0 without slices.
    std::int64_t maxEnd() const { return ends_.empty() ? 0 : ends_.rbegin()->first; }

    struct Visits {
        std::vector<std::shared_ptr<EditTransitionSlice>> transitions;  // in list order
        std::vector<std::shared_ptr<EditSlice>> slices;                 // in the order they joined
    };
    // The frame reads of a refresh at time: the transitions visible there, active or changed, and the
    // slices under the time, active, changed or linked to one of those transitions. Clears the changed marks.
    Visits planReads(std::int64_t time, const std::vector<std::shared_ptr<EditTransitionSlice>>& transitions);
    // The visibility step after the reads (the project may have changed while they ran): what the reads
    // planned that is still in the project, plus what lies under the time now. Records what stays active.
    Visits planVisibility(std::int64_t time,
                          const std::vector<std::shared_ptr<EditTransitionSlice>>& transitions,
                          const Visits& reads);

  private:
    void join(EditSlice& slice, bool transition);
    void leave(EditSlice& slice);
    void markChanged(EditSlice& slice);
    // Takes the entry at slot out of a list of marked slices; slotOf(slice) is where a slice keeps its slot.
    template <typename SlotOf>
    static void unlist(std::vector<EditSlice*>& list, std::size_t slot, SlotOf slotOf);
    void clearActive();
    void setActive(EditSlice& slice);
    // Adds a slice of the project's tracks to the visits being planned, once.
    void pick(EditSlice& slice, std::vector<EditSlice*>& picked) const;
    void pickLinked(const EditTransitionSlice& transition, std::vector<EditSlice*>& picked) const;
    // The picked slices in joining order, their marks cleared.
    static std::vector<std::shared_ptr<EditSlice>> inJoiningOrder(std::vector<EditSlice*>& picked);

    void addEnd(std::int64_t end);
    void removeEnd(std::int64_t end);

    SpanIndex spans_;
    // The slices' ends, each with the number of slices ending there: slices on parallel tracks often end
    // together, and a project opens in time order, so most additions are a count or an append.
    std::map<std::int64_t, std::size_t> ends_;
    std::vector<EditTrack*> tracks_;
    std::vector<EditSlice*> transitions_;
    std::vector<EditSlice*> changed_;  // marked changed (slices and transitions)
    std::vector<EditSlice*> active_;   // marked active (slices and transitions)
    std::uint64_t nextOrder_ = 0;
};

}  // namespace cutloom
