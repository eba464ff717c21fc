/*
 * Writes one of two stored z values to the slice and sorts the scene after it, in both directions.
 */
#include "undo/slice_z_change.h"

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "nimbic/gs_scene.h"

namespace cutloom {

SliceZChange::SliceZChange(EditProject& project, std::shared_ptr<EditSlice> slice, std::int32_t before,
                           std::int32_t after)
    : project_(project), slice_(std::move(slice)), before_(before), after_(after) {}

void SliceZChange::apply(std::int32_t z) {
    slice_->setZ(z);
    project_.gsScene().sortItem();
}

void SliceZChange::execute() {
    apply(after_);
}

void SliceZChange::undo() {
    apply(before_);
}

EditProject* SliceZChange::previewRefreshProject() const {
    // The cursor is looked up at the time of the call, so execute and a later undo can answer
    // differently.
    return slice_->covers(project_.previewPts()) ? &project_ : nullptr;
}

}  // namespace cutloom
