/*
 * Decides whether a text slice needs a new picture and starts it without waiting.
 */
#include "undo/property_change.h"

#include "drawable/edit_text_slice.h"

namespace cutloom {

void rerenderText(EditTextSlice& slice, Rerender rule) {
    // PropertyChange calls its setter before this, so the border and outline switches are read as
    // they stand after the change.
    const bool draw = rule == Rerender::Always || (rule == Rerender::WhileBorder && slice.enableBorder()) ||
                      (rule == Rerender::WhileOutline && slice.enableOutline());
    if (draw) slice.updateImage().detach();
}

}  // namespace cutloom
