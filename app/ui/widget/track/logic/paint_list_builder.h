#pragma once

#include <utility>
#include <vector>

#include <QString>

#include "ui/widget/track/logic/rgba.h"
#include "ui/widget/track/logic/slice_facts.h"
#include "ui/widget/track/logic/slice_paint_data.h"
#include "ui/widget/track/logic/timeline_enums.h"
#include "ui/widget/track/logic/timeline_view.h"
#include "ui/widget/track/logic/track_rows.h"

namespace cutloom {

class EditProject;
class EditSlice;
class SliceFactsSource;
struct TempEditModel;

// Which slices a paint list holds. Selected slices are drawn above the others.
enum class SliceSelection { unselected, selected };

// Builds the paint records of the slices the canvas shows, from the project, the gesture state and the
// viewport; one builder per build of the canvas (it reads everything at construction and when asked).
class PaintListBuilder {
  public:
    PaintListBuilder(const EditProject& project, const TempEditModel& temp, TouchMode touchMode,
                     const SliceFactsSource& facts, const TimelineView& view);

    // The records of the slices with that selection flag that the canvas shows, in row and list order.
    // Slices wholly outside the canvas (left > width, right < 1, top > height, bottom < 1) get none.
    std::vector<SlicePaintData> build(SliceSelection selection) const;

    // The media of the video and audio slices of the visible rows by path, in the order first listed; a
    // later slice with the same path replaces the media of the earlier one.
    std::vector<std::pair<QString, SliceMedia>> audioPaintList() const;

    // The fill of a slice kind, normal or under the pointer.
    static Rgba kindColor(SliceKind kind, bool hovered);
    // The marks of the transitions at the slice's ends, in slice-local pixels, for a slice box `width` wide
    // in a row `rowHeight` high.
    std::vector<TransitionRect> transitionMarks(const EditSlice& slice, double width, double rowHeight) const;

  private:
    SlicePaintData record(const std::shared_ptr<EditSlice>& slice, const TrackRow& row,
                          const CanvasRect& rect) const;

    const EditProject& project_;
    const TempEditModel& temp_;
    TouchMode touchMode_;
    const SliceFactsSource& facts_;
    TimelineView view_;
    TrackRows rows_;
};

}  // namespace cutloom
