#pragma once

#include <cstdint>

#include "drawable/edit_audio_slice.h"
#include "embedder/lifetime.h"

namespace cutloom {

// A voice recording on an audio track. It is on the timeline while it is still being recorded (its media
// information comes only when the recording stops), so it counts as existing while it records or once its
// file has been probed.
class EditRecordSlice : public EditAudioSlice {
  public:
    EditRecordSlice(std::int64_t duration, const QString& path, std::int64_t start);
    ~EditRecordSlice() override;

    EditSliceType type() const override { return EditSliceType::audio; }
    std::shared_ptr<EditSlice> copy() const override;
    bool isExists() const override { return mediaInfo().has_value() || recording_; }

    // True while the voice recorder writes into the slice's file.
    bool recording() const { return recording_; }
    void setRecording(bool recording) { recording_ = recording; }

    // Probes the file (none when the host cannot), then the recording is over. Called when a recording
    // stops and for every recording a project file names.
    embedder::Task<void> loadFile();

  private:
    bool recording_ = false;
    embedder::Lifetime lifetime_;  // checked by loadFile() after its wait
};

}  // namespace cutloom
