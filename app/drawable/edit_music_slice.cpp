/*
 * Builds a music slice through its audio base, and copies one by constructing its twin first and
 * then taking over the audio state.
 */
#include "drawable/edit_music_slice.h"

namespace cutloom {

EditMusicSlice::EditMusicSlice(std::int64_t duration, const QString& path, std::int64_t start)
    : EditAudioSlice(duration, path, start) {}

EditMusicSlice::~EditMusicSlice() = default;

std::shared_ptr<EditSlice> EditMusicSlice::copy() const {
    auto made = std::make_shared<EditMusicSlice>(duration(), path(), start());
    made->copyAudioFrom(*this);
    return made;
}

}  // namespace cutloom
