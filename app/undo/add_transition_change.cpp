/*
 * Adds a transition to the project at the play cursor's frame, or takes it out again. In both
 * directions its slices are refreshed last, when the transition is already in or out.
 */
#include "undo/add_transition_change.h"

#include "drawable/device_context_lock.h"
#include "drawable/edit_project.h"
#include "drawable/edit_transition_slice.h"
#include "undo/slice_refresh.h"

namespace cutloom {

AddTransitionChange::AddTransitionChange(EditProject& project,
                                         std::shared_ptr<EditTransitionSlice> transition)
    : project_(project), transition_(std::move(transition)) {}

void AddTransitionChange::execute() {
    const std::int64_t cursor = project_.previewPts();
    project_.addTransitionItem(transition_);
    // The read is started but not awaited, so it may finish after this method has returned.
    transition_->readFrame(cursor).detach();
    {
        // The inner block limits the lock to the visibility update and releases it before the
        // slices are refreshed.
        const DeviceContextLock lock;
        transition_->updateGraphicsVisible(cursor);
    }
    refreshTransitionSlices(*transition_, cursor);
}

void AddTransitionChange::undo() {
    transition_->setSelected(false);
    project_.removeTransitionItem(*transition_);
    refreshTransitionSlices(*transition_, project_.previewPts());
}

}  // namespace cutloom
