#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "ui/widget/track/input/pointer_event.h"
#include "ui/widget/track/input/timeline_hit_test.h"
#include "ui/widget/track/input/timeline_input_services.h"
#include "ui/widget/track/logic/canvas_geometry.h"
#include "ui/widget/track/logic/timeline_enums.h"
#include "ui/widget/track/logic/timeline_view.h"

namespace cutloom {

class ChangeList;
class EditProject;
class EditSlice;
class EditTrack;
class SliceFactsSource;
class SliceGestureRules;
class TrackViewportModel;
struct TempEditModel;

// The pointer gestures of the timeline canvas: selection by click, Control-click and rubber band, the
// property panel by a double press (or any press while one is open), the play cursor, trims of either end,
// moves of one slice in time and across the tracks of its type, moves of a selected group, and the hover
// mark.
//
// While the pointer moves nothing of the project changes but selection flags, the cursor and the open panel:
// provisional values go to the gesture state (TempEditModel) that the canvas paints, and the release turns
// them into one undo step. Events come in as plain values with canvas positions; the time comes from the
// injected clock. GUI thread only; the project, the viewport, the gesture state and the facts outlive it.
class TimelineGestureController {
  public:
    static constexpr double kTrimZone = 7;               // px around each end, both bounds included
    static constexpr std::int64_t kDragDelayMs = 300;    // a press held this long is a drag
    static constexpr double kDragDistance = 50;          // or moved this far on either axis
    static constexpr std::int64_t kDoublePressMs = 500;  // a second press sooner than this
    static constexpr double kDoublePressDistance = 50;   // and nearer than this on both axes is a double one
    static constexpr double kCursorFollowDistance = 10;  // a press this far from the cursor moves it
    static constexpr double kTargetTrackOffset = 17;     // added to the moved slice's top to find its track

    TimelineGestureController(EditProject& project, TrackViewportModel& viewport, TempEditModel& temp,
                              const SliceFactsSource& facts, TimelineInputServices services);
    ~TimelineGestureController();

    void press(const PointerEvent& event);
    void move(const PointerEvent& event);
    void release(const PointerEvent& event);
    // Enter and hover: the slice under the pointer is marked.
    void hover(CanvasPoint point);
    void exit();
    // Control (left or right) went down or up anywhere in the application.
    void setControlDown(bool down) { ctrlPressed_ = down; }

    TouchMode touchMode() const { return touchMode_; }
    bool isControlDown() const { return ctrlPressed_; }
    bool isMultiSelect() const { return multiSelect_; }
    bool isSecondaryPress() const { return rightClick_; }
    const std::shared_ptr<EditSlice>& touchSlice() const { return touchSlice_; }
    void clearTouchSlice() { touchSlice_.reset(); }
    // The slice or transition under the last secondary press; kept until the next one.
    const std::shared_ptr<EditSlice>& menuSlice() const { return menuSlice_; }
    const std::shared_ptr<EditSlice>& hoverSlice() const { return hoverSlice_; }
    CanvasPoint touchPoint() const { return touch_; }

    // The viewport values now (the canvas size is not needed by the gestures).
    TimelineView view() const;

  private:
    void secondaryPress(const TimelineHitTest& hits, const TimelineHitTest::SliceHit& hit, CanvasPoint point);
    void placeCursorAtPress(CanvasPoint point);
    bool isDrag(CanvasPoint point) const;
    void openPanelAt(const TimelineHitTest& hits, const TimelineHitTest::SliceHit& hit, CanvasPoint point);
    void selectByBand(CanvasPoint point);

    void commitGroup(ChangeList& changes);
    void commitCenter(ChangeList& changes, const SliceGestureRules& rules);
    void commitLeft(ChangeList& changes);
    void commitRight(ChangeList& changes);
    void refit(ChangeList& changes, const std::shared_ptr<EditSlice>& slice, const EditTrack* track);
    void place(ChangeList& changes, const std::shared_ptr<EditSlice>& slice, const EditTrack& track);
    void touchUp();
    void fireTrackNotifier();
    void stopPlayback(StopCursor cursor);
    std::int64_t now() const;

    EditProject& project_;
    TrackViewportModel& viewport_;
    TempEditModel& temp_;
    const SliceFactsSource& facts_;
    TimelineInputServices services_;

    bool rightClick_ = false;
    bool ctrlPressed_ = false;
    std::shared_ptr<EditSlice> hoverSlice_;
    std::shared_ptr<EditSlice> touchSlice_;
    TouchMode touchMode_ = TouchMode::none;
    CanvasPoint touch_;
    bool multiSelect_ = false;
    std::shared_ptr<EditSlice> menuSlice_;
    std::optional<std::int64_t> lastTouchTime_;  // none before the first primary press
    CanvasPoint lastTouchPosition_;
    std::int64_t pressTime_ = 0;  // clock time of the current press
};

}  // namespace cutloom
