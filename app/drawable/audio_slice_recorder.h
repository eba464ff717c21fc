#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "embedder/lifetime.h"
#include "embedder/task.h"

namespace cutloom {

class AudioRecorder;
class EditProject;
class EditRecordSlice;

// Ties one voice recording to its slice on an audio track: starts and stops the host recorder writing the
// slice's WAV file, grows the slice to the recorded length on every progress step (the play cursor following
// its end), and keeps the calling thread's undo stack disabled from a successful start until stop has run,
// so that no undo or redo pulls the slice away while it is being written. Made per recording by the preview
// controller, which keeps it from a successful start until its stop. UI thread only.
//
// The recording lasts from the moment start is called to the moment stop is (the user's two presses: both
// run at once from them), whenever the host gets round to either: the host places the input's sound between
// the two moments by the stream's own timing. The end is taken on the frame grid, so the slice and its WAV
// have the same length.
class AudioSliceRecorder {
  public:
    // Asked after every progress step for quick redraws of the preview (the render layer's real-time
    // preview); may be empty.
    using QuickRedraw = std::function<void()>;

    AudioSliceRecorder(EditProject& project, std::shared_ptr<EditRecordSlice> slice,
                       QuickRedraw quickRedraw = {});
    ~AudioSliceRecorder();
    AudioSliceRecorder(const AudioSliceRecorder&) = delete;
    AudioSliceRecorder& operator=(const AudioSliceRecorder&) = delete;

    const std::shared_ptr<EditRecordSlice>& slice() const { return slice_; }
    // While true (the default) the play cursor follows the end of the recording; the controller's stop
    // clears it when the cursor is to stay.
    bool followCursor() const { return followCursor_; }
    void setFollowCursor(bool follow) { followCursor_ = follow; }
    bool hasRecorder() const { return recorder_ != nullptr; }

    // Makes the host recorder (whose stop report runs stop()) and starts it on the device into the slice's
    // file, from this moment. True: the recording runs and the undo stack is disabled. False: the recorder is
    // stopped again without waiting and the stack stays as it was. An error of the host calls passes to the
    // caller, the stack untouched.
    embedder::Task<bool> start(std::string deviceId);
    // The recorded length becomes the slice's duration, its end snapped to the frame grid and never before
    // its start (a slice starting off the grid gets length 0 until its first frame is recorded); the
    // project's duration follows, the cursor moves to the end while following, and quick redraws are asked
    // for. A length below 0 (nothing records, no recorder) changes nothing.
    embedder::Task<void> updateProgress();
    // Unselects every slice, stops the host recorder at this moment's frame (the recorded length from the
    // start, its end on the grid as a progress step takes it), reads the recorded file's media information
    // and gives the slice the file's length (the end on the grid, never past the file), selects the slice and
    // enables the undo stack again; the cursor goes to the end while following. A host recorder that fails to
    // stop is logged: the slice and the undo stack are restored all the same.
    embedder::Task<void> stop();

  private:
    EditProject& project_;
    std::shared_ptr<EditRecordSlice> slice_;
    QuickRedraw quickRedraw_;
    std::unique_ptr<AudioRecorder> recorder_;
    std::optional<std::chrono::steady_clock::time_point> startedAt_;  // the moment start was called
    bool followCursor_ = true;
    bool stackDisabled_ = false;   // by a successful start, until stop
    embedder::Lifetime lifetime_;  // last: its tokens die first
};

}  // namespace cutloom
