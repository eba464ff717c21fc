/*
 * Points a transition at one of two stored slice pairs, both directions going through apply().
 */
#include "undo/edit_transition_slice_change.h"

#include "drawable/edit_transition_slice.h"

namespace cutloom {

EditTransitionSliceChange::EditTransitionSliceChange(std::shared_ptr<EditTransitionSlice> transition,
                                                     WeakTransition before, WeakTransition after)
    : transition_(std::move(transition)), before_(std::move(before)), after_(std::move(after)) {}

void EditTransitionSliceChange::apply(const WeakTransition& pair) {
    // The pair does not own its slices: lock() gives null for a slice that no longer exists, and
    // the setter then receives null.
    transition_->setLeftSlice(pair.leftSlice.lock());
    transition_->setRightSlice(pair.rightSlice.lock());
}

void EditTransitionSliceChange::execute() {
    apply(after_);
}

void EditTransitionSliceChange::undo() {
    apply(before_);
}

}  // namespace cutloom
