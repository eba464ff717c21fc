/*
 * Plans which slices and transitions a cursor refresh visits and keeps the data for it current.
 * join and leave keep spans_, ends_ and the marks in each slice's indexEntry_ in step with the
 * project. Joining or moving marks a slice changed; planReads collects and clears those marks, and
 * planVisibility, given that result, sets the active marks which the next planReads collects.
 * Slices, transitions and tracks are listed by raw pointer, so they have to leave before they are
 * destroyed.
 */
#include "drawable/timeline_index.h"

#include <algorithm>
#include <utility>

#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "drawable/edit_transition_slice.h"

namespace cutloom {

TimelineIndex::~TimelineIndex() {
    for (EditTrack* track : tracks_) {
        track->index_ = nullptr;
        for (const std::shared_ptr<EditSlice>& slice : track->slices())
            if (slice->index_ == this) slice->index_ = nullptr;
    }
    for (EditSlice* transition : transitions_)
        transition->index_ = nullptr;
}

void TimelineIndex::attachTrack(EditTrack& track) {
    if (track.index_ == this) return;
    track.index_ = this;
    tracks_.push_back(&track);
    for (const std::shared_ptr<EditSlice>& slice : track.slices())
        addSlice(*slice);
}

void TimelineIndex::detachTrack(EditTrack& track) {
    if (track.index_ != this) return;
    for (const std::shared_ptr<EditSlice>& slice : track.slices())
        removeSlice(*slice);
    track.index_ = nullptr;
    std::erase(tracks_, &track);
}

void TimelineIndex::addSlice(EditSlice& slice) {
    join(slice, false);
}

void TimelineIndex::removeSlice(EditSlice& slice) {
    leave(slice);
}

void TimelineIndex::addTransition(EditTransitionSlice& transition) {
    join(transition, true);
}

void TimelineIndex::removeTransition(EditTransitionSlice& transition) {
    leave(transition);
}

bool TimelineIndex::holds(const EditSlice& slice) const {
    return slice.index_ == this;
}

bool TimelineIndex::holdsSlice(const EditSlice& slice) const {
    return holds(slice) && !slice.indexEntry_.transition;
}

void TimelineIndex::join(EditSlice& slice, bool transition) {
    if (holds(slice)) return;
    slice.index_ = this;
    slice.indexEntry_ = EditSlice::IndexEntry{nextOrder_++, transition};
    // Transitions stay out of spans_ and ends_: the plans find them by scanning the list passed
    // in, and they do not count towards maxEnd.
    if (transition) {
        transitions_.push_back(&slice);
    } else {
        spans_.insert(&slice, slice.start(), slice.end());
        addEnd(slice.end());
    }
    markChanged(slice);
}

// Removes in constant time: from [A, B, C] with slot 0, C moves to slot 0, has its stored slot set
// to 0, and [C, B] remains. If the entry is itself the last one, it is simply popped.
template <typename SlotOf>
void TimelineIndex::unlist(std::vector<EditSlice*>& list, std::size_t slot, SlotOf slotOf) {
    // The lists' order does not matter (visits are put in joining order): the last entry fills the gap.
    EditSlice* last = list.back();
    list[slot] = last;
    slotOf(*last) = slot;
    list.pop_back();
}

void TimelineIndex::leave(EditSlice& slice) {
    if (!holds(slice)) return;
    EditSlice::IndexEntry& entry = slice.indexEntry_;
    if (entry.transition) {
        std::erase(transitions_, &slice);
    } else {
        // The slice must still have the span last reported to the index; after an unreported move
        // its entries in spans_ and ends_ could be missed.
        spans_.erase(&slice, slice.start(), slice.end());
        removeEnd(slice.end());
    }
    if (entry.changed)
        unlist(changed_, entry.changedSlot,
               [](EditSlice& s) -> std::size_t& { return s.indexEntry_.changedSlot; });
    if (entry.active)
        unlist(active_, entry.activeSlot,
               [](EditSlice& s) -> std::size_t& { return s.indexEntry_.activeSlot; });
    entry = {};
    slice.index_ = nullptr;
}

// Runs once the slice already has its new span: the old one comes in as arguments, the new one is
// read from the slice. A transition has no stored span and is only marked.
void TimelineIndex::spanChanged(EditSlice& slice, std::int64_t oldStart, std::int64_t oldDuration) {
    if (!holds(slice)) return;
    if (!slice.indexEntry_.transition) {
        spans_.erase(&slice, oldStart, oldStart + oldDuration);
        spans_.insert(&slice, slice.start(), slice.end());
        removeEnd(oldStart + oldDuration);
        addEnd(slice.end());
    }
    markChanged(slice);
}

void TimelineIndex::addEnd(std::int64_t end) {
    // A new largest end is appended with a hint, without a search; otherwise the count is found,
    // or created at 0, and raised. Ends 500, 500 and 800 give {500: 2, 800: 1}.
    if (ends_.empty() || end > ends_.rbegin()->first)
        ends_.emplace_hint(ends_.end(), end, 1);
    else
        ++ends_[end];
}

void TimelineIndex::removeEnd(std::int64_t end) {
    const auto found = ends_.find(end);
    if (found == ends_.end()) return;
    // An end without slices must go, since maxEnd takes the last key without looking at its count.
    if (--found->second == 0) ends_.erase(found);
}

void TimelineIndex::markForRefresh(EditSlice& slice) {
    if (holds(slice)) markChanged(slice);
}

void TimelineIndex::markChanged(EditSlice& slice) {
    if (slice.indexEntry_.changed) return;
    slice.indexEntry_.changed = true;
    slice.indexEntry_.changedSlot = changed_.size();
    changed_.push_back(&slice);
}

void TimelineIndex::clearActive() {
    for (EditSlice* slice : active_)
        slice->indexEntry_.active = false;
    active_.clear();
}

void TimelineIndex::setActive(EditSlice& slice) {
    if (slice.indexEntry_.active) return;
    slice.indexEntry_.active = true;
    slice.indexEntry_.activeSlot = active_.size();
    active_.push_back(&slice);
}

void TimelineIndex::pick(EditSlice& slice, std::vector<EditSlice*>& picked) const {
    // The picked mark prevents duplicates without a search. holdsSlice turns away transitions,
    // which share active_ and changed_ with the slices, and slices that have left the project.
    // Each plan must finish with inJoiningOrder, which clears the marks again.
    if (slice.indexEntry_.picked || !holdsSlice(slice)) return;
    slice.indexEntry_.picked = true;
    picked.push_back(&slice);
}

void TimelineIndex::pickLinked(const EditTransitionSlice& transition, std::vector<EditSlice*>& picked) const {
    for (const std::shared_ptr<EditSlice>& linked : {transition.leftSlice(), transition.rightSlice()})
        if (linked) pick(*linked, picked);
}

std::vector<std::shared_ptr<EditSlice>> TimelineIndex::inJoiningOrder(std::vector<EditSlice*>& picked) {
    std::sort(picked.begin(), picked.end(), [](const EditSlice* a, const EditSlice* b) {
        return a->indexEntry_.order < b->indexEntry_.order;
    });
    std::vector<std::shared_ptr<EditSlice>> result;
    result.reserve(picked.size());
    for (EditSlice* slice : picked) {
        // Cleared even for a slice that is then skipped, or later plans would take it for already
        // picked.
        slice->indexEntry_.picked = false;
        // Tracks hold their slices in shared pointers; one that is not (a caller's mistake) is skipped.
        if (std::shared_ptr<EditSlice> held = slice->weak_from_this().lock())
            result.push_back(std::move(held));
    }
    return result;
}

TimelineIndex::Visits TimelineIndex::planReads(
    std::int64_t time, const std::vector<std::shared_ptr<EditTransitionSlice>>& transitions) {
    Visits visits;
    std::vector<EditSlice*> picked;
    for (const std::shared_ptr<EditTransitionSlice>& transition : transitions) {
        const EditSlice::IndexEntry& entry = transition->indexEntry_;
        if (!transition->isVisibleAt(time) && !entry.active && !entry.changed) continue;
        visits.transitions.push_back(transition);
        pickLinked(*transition, picked);
    }
    spans_.forEachCovering(time, [this, &picked](EditSlice* slice) { pick(*slice, picked); });
    for (EditSlice* slice : active_)
        pick(*slice, picked);
    // Comes after the transition loop, which still reads the changed marks. pick turns away the
    // transitions listed here, but they lose their mark as well.
    for (EditSlice* slice : changed_) {
        pick(*slice, picked);
        slice->indexEntry_.changed = false;
    }
    changed_.clear();
    visits.slices = inJoiningOrder(picked);
    return visits;
}

// Leaves the changed marks alone, so a slice changed since planReads is still visited by the next
// planReads.
TimelineIndex::Visits TimelineIndex::planVisibility(
    std::int64_t time, const std::vector<std::shared_ptr<EditTransitionSlice>>& transitions,
    const Visits& reads) {
    // What matters at the time now stays active: the slices under it, the transitions visible there and
    // their slices.
    clearActive();
    Visits visits;
    std::vector<EditSlice*> picked;
    // Borrows the picked mark to tag the transitions that were read, so the next loop recognises
    // them without a search. That loop also takes the mark off, which relies on its list
    // containing every transition the index holds.
    for (const std::shared_ptr<EditTransitionSlice>& transition : reads.transitions)
        if (holds(*transition)) transition->indexEntry_.picked = true;
    for (const std::shared_ptr<EditTransitionSlice>& transition : transitions) {
        const bool wasRead = std::exchange(transition->indexEntry_.picked, false);
        const bool visible = transition->isVisibleAt(time);
        if (visible) {
            setActive(*transition);
            pickLinked(*transition, picked);
        }
        if (visible || wasRead) visits.transitions.push_back(transition);
    }
    spans_.forEachCovering(time, [this, &picked](EditSlice* slice) { pick(*slice, picked); });
    // Must come before the read slices are added: here picked holds only what matters at the
    // current time. A slice added below merely because it was read gets this visit but does not
    // stay active.
    for (EditSlice* slice : picked)
        setActive(*slice);
    for (const std::shared_ptr<EditSlice>& slice : reads.slices)
        pick(*slice, picked);
    visits.slices = inJoiningOrder(picked);
    return visits;
}

}  // namespace cutloom
