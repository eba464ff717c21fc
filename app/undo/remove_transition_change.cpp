/*
 * Keeps the list position the removal returns, so that undo can hand the transition back to that
 * place.
 */
#include "undo/remove_transition_change.h"

#include "drawable/device_context_lock.h"
#include "drawable/edit_project.h"
#include "drawable/edit_transition_slice.h"

namespace cutloom {

RemoveTransitionChange::RemoveTransitionChange(EditProject& project,
                                               std::shared_ptr<EditTransitionSlice> transition)
    : project_(project), transition_(std::move(transition)) {}

void RemoveTransitionChange::execute() {
    transition_->setSelected(false);
    position_ = project_.removeTransitionItem(*transition_);
}

void RemoveTransitionChange::undo() {
    const std::int64_t cursor = project_.previewPts();
    if (position_ >= 0)
        project_.addTransitionItem(transition_, static_cast<std::size_t>(position_));
    else
        project_.addTransitionItem(transition_);
    // Only started here, not awaited; the visibility below is set whether or not the frame has
    // arrived.
    transition_->readFrame(cursor).detach();
    // Held to the end of the function, so it covers the visibility update.
    const DeviceContextLock lock;
    transition_->updateGraphicsVisible(cursor);
}

}  // namespace cutloom
