#pragma once

#include <cstdint>
#include <functional>

#include <QByteArray>
#include <QString>

#include "drawable/project_preview_controller.h"
#include "ui/widget/track/logic/canvas_geometry.h"

namespace cutloom {

// The kind of file a missing-media tip names.
enum class MissingMediaKind { image, audio, video };

// What the timeline's input needs beyond the project and the viewport: the clock, playback and the widgets it
// opens. Empty fields do nothing, except `now` (a steady clock) and `stopPlayback` (the project's preview
// controller, when it has one).
struct TimelineInputServices {
    // Milliseconds of a clock that never runs backwards; the thresholds of presses and drags read it.
    std::function<std::int64_t()> now;
    // Stops playback (or recording); called before any press, drop, paste, split or menu.
    std::function<void(StopCursor)> stopPlayback;
    // The canvas is pressed (true) or released (false); not for secondary presses.
    std::function<void(bool pressed)> touchChanged;
    // A secondary press was released at the point: the context menu opens there.
    std::function<void(CanvasPoint point)> openContextMenu;
    // A dropped material's file cannot be read; the drop does not wait for the tip.
    std::function<void(MissingMediaKind kind)> showNoFileTips;
    // A video material dropped on the timeline: its thumbnail for the slice painters, by path.
    std::function<void(const QString& path, const QByteArray& thumbnail)> storeThumbnail;
};

}  // namespace cutloom
