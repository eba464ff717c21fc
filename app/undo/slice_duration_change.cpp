/*
 * Both directions share apply and set an absolute duration, so repeated undo and redo never add up
 * differences.
 */
#include "undo/slice_duration_change.h"

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"

namespace cutloom {

SliceDurationChange::SliceDurationChange(EditProject& project, std::shared_ptr<EditSlice> slice,
                                         std::int64_t before, std::int64_t after)
    : project_(project), slice_(std::move(slice)), before_(before), after_(after) {}

void SliceDurationChange::apply(std::int64_t duration) {
    slice_->setDuration(duration);
    const std::int64_t cursor = project_.previewPts();
    // Tested with the new duration in place: a slice at 0 cut from 100 to 50 reads nothing for a
    // cursor at 80.
    if (slice_->covers(cursor)) slice_->updateFrame(cursor).detach();
}

void SliceDurationChange::execute() {
    apply(after_);
}

void SliceDurationChange::undo() {
    apply(before_);
}

EditProject* SliceDurationChange::previewRefreshProject() const {
    return &project_;
}

}  // namespace cutloom
