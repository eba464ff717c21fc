/*
 * Sets the aspect flag on whatever item the slice has at the time of the call.
 */
#include "undo/item_keep_aspect_change.h"

#include "drawable/edit_slice.h"
#include "nimbic/gs_item.h"

namespace cutloom {

ItemKeepAspectChange::ItemKeepAspectChange(std::shared_ptr<EditSlice> slice, bool before)
    : slice_(std::move(slice)), before_(before) {}

void ItemKeepAspectChange::execute() {
    // Derives the value from the stored flag instead of flipping the item's current one, so with
    // before_ true each execute sets false.
    if (const nimbic::GsItem* item = slice_->gsItem()) item->setKeepAspect(!before_);
}

void ItemKeepAspectChange::undo() {
    if (const nimbic::GsItem* item = slice_->gsItem()) item->setKeepAspect(before_);
}

}  // namespace cutloom
