#pragma once

#include <functional>
#include <memory>

#include "embedder/task.h"

namespace cutloom {

class EditProject;

// Where stopping playback leaves the cursor: at the played position, or where the user is about to put it.
enum class StopCursor { TakePlayedPosition, KeepCursor };

// Play and record control of one project (the playback clock, the player and the voice recorder), made by
// the project's constructor through the factory the project is given and kept for the project's life. The
// render layer implements it; the model only keeps it and offers it to the UI.
class ProjectPreviewController {
  public:
    virtual ~ProjectPreviewController() = default;

    // Stops playback or recording. Ignored while a start is in progress.
    virtual embedder::Task<void> stop(StopCursor cursor) = 0;
};

// Makes a project's controller; the controller may keep the project's address (the project outlives it).
using PreviewControllerFactory =
    std::function<std::unique_ptr<ProjectPreviewController>(EditProject& project)>;

}  // namespace cutloom
