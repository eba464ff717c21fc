/*
 * Collects changes in the order they were added, skipping nulls and repeated removals of the same
 * transition.
 */
#include "ui/widget/track/input/change_list.h"

#include "undo/remove_transition_change.h"

namespace cutloom {

void ChangeList::add(std::unique_ptr<Change> change) {
    if (!change) return;
    // Transitions are told apart by address; a repeated removal is destroyed here.
    if (const auto* removal = dynamic_cast<const RemoveTransitionChange*>(change.get()))
        if (!removedTransitions_.insert(removal->transition().get()).second) return;
    changes_.push_back(std::move(change));
}

void ChangeList::add(Changes changes) {
    for (std::unique_ptr<Change>& change : changes)
        add(std::move(change));
}

ChangeList::Changes ChangeList::take() {
    // Forgotten with the changes, so a reused list accepts the same transition again.
    removedTransitions_.clear();
    Changes taken;
    taken.swap(changes_);
    return taken;
}

}  // namespace cutloom
