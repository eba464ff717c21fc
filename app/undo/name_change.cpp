/*
 * Writes the old or the new name to a slice through the setter of its concrete class. applies()
 * and apply() test for the same four classes, so a kind added to one must be added to the other.
 */
#include "undo/name_change.h"

#include "drawable/edit_audio_slice.h"
#include "drawable/edit_gif_slice.h"
#include "drawable/edit_image_slice.h"
#include "drawable/edit_video_slice.h"

namespace cutloom {

NameChange::NameChange(std::shared_ptr<EditSlice> slice, QString before, QString after)
    : slice_(std::move(slice)), before_(std::move(before)), after_(std::move(after)) {}

void NameChange::execute() {
    apply(after_);
}

void NameChange::undo() {
    apply(before_);
}

bool NameChange::applies(const EditSlice& slice) {
    return dynamic_cast<const EditVideoSlice*>(&slice) || dynamic_cast<const EditImageSlice*>(&slice) ||
           dynamic_cast<const EditGifSlice*>(&slice) || dynamic_cast<const EditAudioSlice*>(&slice);
}

// The casts are tried in turn and the first match takes the name; a slice of another kind matches
// none and is left alone.
void NameChange::apply(const QString& name) const {
    EditSlice* slice = slice_.get();
    if (auto* video = dynamic_cast<EditVideoSlice*>(slice))
        video->setName(name);
    else if (auto* image = dynamic_cast<EditImageSlice*>(slice))
        image->setName(name);
    else if (auto* sticker = dynamic_cast<EditGifSlice*>(slice))
        sticker->setName(name);
    else if (auto* audio = dynamic_cast<EditAudioSlice*>(slice))
        audio->setName(name);
}

}  // namespace cutloom
