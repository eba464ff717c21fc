/*
 * Finds a slice's drop entry by address; the result points into selectList, so reset() invalidates
 * it.
 */
#include "ui/widget/track/logic/temp_edit_model.h"

namespace cutloom {

const TempSelectModel* TempEditModel::selectEntryOf(const EditSlice& slice) const {
    for (const TempSelectModel& entry : selectList)
        if (entry.slice.get() == &slice) return &entry;
    return nullptr;
}

}  // namespace cutloom
