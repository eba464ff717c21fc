#pragma once

#include "ui/widget/track/input/timeline_input_services.h"

namespace cutloom {

class EditProject;

// Stops playback through the services' hook, else through the project's preview controller (none: nothing).
void stopTimelinePlayback(const TimelineInputServices& services, EditProject& project, StopCursor cursor);

}  // namespace cutloom
