#pragma once

#include <functional>
#include <memory>
#include <string>

#include "embedder/task.h"

namespace cutloom {

class EditProject;
class EditRecordSlice;

// A voice recording into a record slice as the playback clock drives it: started once, told of every clock
// tick, stopped once. UI thread; held shared by the clock, so a stop in flight keeps it alive.
class SliceRecorder {
  public:
    virtual ~SliceRecorder() = default;

    // False when nothing records; the recorder is then stopped again.
    virtual embedder::Task<bool> start(std::string deviceId) = 0;
    virtual embedder::Task<void> stop() = 0;
    // One clock tick: the slice grows to the recorded length and, while following, the cursor goes with it.
    // Not awaited by the clock.
    virtual embedder::Task<void> updateProgress() = 0;
    virtual void setFollowCursor(bool follow) = 0;
};

// Makes the recorder of one recording into the slice, following the cursor from the start.
using SliceRecorderFactory = std::function<std::shared_ptr<SliceRecorder>(
    EditProject& project, std::shared_ptr<EditRecordSlice> slice)>;

// The editor's recorder: the project model's AudioSliceRecorder on the host's recorder, poking the preview
// render thread after every tick.
std::shared_ptr<SliceRecorder> makeVoiceRecorder(EditProject& project,
                                                 std::shared_ptr<EditRecordSlice> slice);

}  // namespace cutloom
