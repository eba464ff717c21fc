/*
 * Execute and undo differ only in the stored offset they pass to apply, which sets it and then
 * brings the slice's frame up to date.
 */
#include "undo/slice_offset_change.h"

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"

namespace cutloom {

SliceOffsetChange::SliceOffsetChange(EditProject& project, std::shared_ptr<EditSlice> slice,
                                     std::int64_t before, std::int64_t after)
    : project_(project), slice_(std::move(slice)), before_(before), after_(after) {}

void SliceOffsetChange::apply(std::int64_t offset) {
    slice_->setOffset(offset);
    const std::int64_t cursor = project_.previewPts();
    // The new offset must be set before this read starts, and the read is left to finish by
    // itself.
    if (slice_->covers(cursor)) slice_->updateFrame(cursor).detach();
}

void SliceOffsetChange::execute() {
    apply(after_);
}

void SliceOffsetChange::undo() {
    apply(before_);
}

EditProject* SliceOffsetChange::previewRefreshProject() const {
    return &project_;
}

}  // namespace cutloom
