/*
 * Chooses between the hook and the preview controller; with a hook set, the controller is not
 * touched.
 */
#include "ui/widget/track/input/input_playback.h"

#include "drawable/edit_project.h"

namespace cutloom {

void stopTimelinePlayback(const TimelineInputServices& services, EditProject& project, StopCursor cursor) {
    if (services.stopPlayback) {
        services.stopPlayback(cursor);
    } else if (ProjectPreviewController* controller = project.previewController()) {
        // The stop is detached rather than waited for.
        controller->stop(cursor).detach();
    }
}

}  // namespace cutloom
