/*
 * Sets one of two stored absolute starts, then starts a frame read if the slice now lies under the
 * cursor.
 */
#include "undo/slice_pts_change.h"

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"

namespace cutloom {

SlicePtsChange::SlicePtsChange(EditProject& project, std::shared_ptr<EditSlice> slice, std::int64_t before,
                               std::int64_t after)
    : project_(project), slice_(std::move(slice)), before_(before), after_(after) {}

void SlicePtsChange::apply(std::int64_t start) {
    slice_->setStart(start);
    const std::int64_t cursor = project_.previewPts();
    // A slice 100 long moved from 0 to 200 reads nothing for a cursor at 50.
    if (slice_->covers(cursor)) slice_->updateFrame(cursor).detach();
}

void SlicePtsChange::execute() {
    apply(after_);
}

void SlicePtsChange::undo() {
    apply(before_);
}

EditProject* SlicePtsChange::previewRefreshProject() const {
    return &project_;
}

}  // namespace cutloom
