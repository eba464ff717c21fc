#pragma once

#include <cstdint>

#include "drawable/edit_audio_slice.h"

namespace cutloom {

// An imported music or sound file on a music track. It counts as existing while its media information is
// present.
class EditMusicSlice : public EditAudioSlice {
  public:
    EditMusicSlice(std::int64_t duration, const QString& path, std::int64_t start);
    ~EditMusicSlice() override;

    EditSliceType type() const override { return EditSliceType::music; }
    std::shared_ptr<EditSlice> copy() const override;
    bool isExists() const override { return mediaInfo().has_value(); }
};

}  // namespace cutloom
