#pragma once

#include <memory>

#include "drawable/edit_types.h"
#include "ui/widget/track/input/timeline_input_services.h"
#include "ui/widget/track/logic/canvas_geometry.h"
#include "ui/widget/track/logic/highlight_colors.h"

namespace cutloom {

class ChangeList;
class DraggableEditResource;
class EditMaterialData;
class EditProject;
class EditTrack;
class TrackViewportModel;
class TransitionData;
struct TempEditModel;

// Resources dropped on the timeline canvas: transitions onto the slices under the drop box, media materials
// and subtitle templates onto the track of their type under the pointer, stickers onto an image track. Every
// drop that edits the project is one undo step. Positions are the canvas position of the dragged image's
// top-left corner (the pointer less the grab offset). GUI thread only.
class TimelineDropController {
  public:
    static constexpr double kTrackOffset = 17;         // added to the drop's y to find its track
    static constexpr std::int64_t kPairSideMs = 1000;  // each side of a transition joining two slices
    static constexpr std::int64_t kSingleMs = 2000;    // a transition at one end of a lone slice

    TimelineDropController(EditProject& project, TrackViewportModel& viewport, TempEditModel& temp,
                           TimelineInputServices services, HighlightColors colors = HighlightColors());

    // A resource is dragged over the canvas: a transition shows its drop box and tints the slices under it.
    void dragOver(const DraggableEditResource& resource, CanvasPoint imageCorner);
    // The drag left the canvas: the box goes (the candidates stay until the next drag-over or drop).
    void dragLeave();
    void drop(const DraggableEditResource& resource, CanvasPoint imageCorner);

    // The track type a material goes to; `unknow` (nothing happens) for audio and none.
    static EditTrackType trackTypeOf(EditMaterialType type);

  private:
    void dropTransition(const TransitionData& transition, CanvasPoint imageCorner);
    void dropMaterial(const EditMaterialData& material, CanvasPoint imageCorner);
    // Steps shared by materials and stickers: the target track under the point, the new slice there at the
    // drop time, placed; the thumbnail stored for a video. Nothing without a track or a slice.
    void addToTrack(const DraggableEditResource& resource, EditTrackType type, CanvasPoint imageCorner,
                    const EditMaterialData* video);

    EditProject& project_;
    TrackViewportModel& viewport_;
    TempEditModel& temp_;
    TimelineInputServices services_;
    HighlightColors colors_;
};

}  // namespace cutloom
