#pragma once

#include <functional>
#include <memory>
#include <string>

#include "embedder/task.h"

namespace cutloom {

class EditProject;
class EditRecordSlice;

// Where stopping playback leaves the cursor: at the played position, or where the user is about to put it.
enum class StopCursor { TakePlayedPosition, KeepCursor };

// Play and record control of one project (the playback clock, the player and the voice recorder), made by
// the project's constructor through the factory the project is given and kept for the project's life. The
// controller layer implements it; the model only keeps it and offers it to the UI. Only stop() must be
// given: the others default to a controller that never plays (stand-ins that only stop).
class ProjectPreviewController {
  public:
    virtual ~ProjectPreviewController() = default;

    // Stops playback or recording. Ignored while a start is in progress.
    virtual embedder::Task<void> stop(StopCursor cursor) = 0;
    // Playback from the play cursor (a running playback or recording is stopped first). Ignored while a
    // start is in progress.
    virtual embedder::Task<void> startPlayer() { co_return; }
    // Playback from the project's start.
    virtual embedder::Task<void> restartPlayer() { co_return; }
    // Voice recording from an input device into the slice, the cursor following its end; false when it did
    // not start (also while a start is in progress).
    virtual embedder::Task<bool> startRecord(std::string /*deviceId*/,
                                             std::shared_ptr<EditRecordSlice> /*slice*/) {
        co_return false;
    }
    // Set by the edit toolbar while it prepares a recording: a playback that finishes starting meanwhile
    // stops at once.
    virtual void setRecordStarting(bool /*starting*/) {}
    virtual bool isPlaying() const { return false; }
    virtual bool isRecording() const { return false; }
    // A start is in progress: starts and stops asked for meanwhile are ignored.
    virtual bool isBusy() const { return false; }
};

// Makes a project's controller; the controller may keep the project's address (the project outlives it).
using PreviewControllerFactory =
    std::function<std::unique_ptr<ProjectPreviewController>(EditProject& project)>;

}  // namespace cutloom
