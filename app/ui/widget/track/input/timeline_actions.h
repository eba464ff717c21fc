#pragma once

#include "ui/widget/track/input/timeline_input_services.h"

namespace cutloom {

class ChangeList;
class EditProject;
class EditSlice;
class EditTrack;
class TimelineGestureController;
class TrackViewportModel;

// The keys the focused canvas takes.
enum class TimelineKey { other, deleteKey, backspace, c, v, b };
// Whether a key event is the first of a press or a repeat of a held key.
enum class KeyRepeat { first, autoRepeat };

// What the keys and the context menu do to the project: delete, copy and paste, split, edit, and the
// stacking order. Each edit is one undo step; nothing happens without a target. The targets are the
// gesture controller's: the slice of the last secondary press (kept across primary presses) and the
// selection. GUI thread only.
class TimelineActions {
  public:
    TimelineActions(EditProject& project, TrackViewportModel& viewport, TimelineGestureController& gestures,
                    TimelineInputServices services);

    // A key went down; only the first event of a press acts and modifiers are not looked at (Control+C
    // copies too). Whether the key is one of the canvas's.
    bool keyDown(TimelineKey key, KeyRepeat repeat);

    // The transition of the last secondary press while it is still in the project (and no group was
    // pressed); else every selected slice of the unfolded tracks, in row order, with its transitions.
    void deleteSelectedSlice();
    // C: the last selected slice is remembered for pasting (none when nothing is selected).
    void copyToClipboard();
    // V: a copy of the remembered slice at the play cursor on its track, pushing later slices.
    void paste();
    // B: the one selected slice under the cursor is cut there.
    void splitCurrentSlice();
    // Menu "copy": a copy of the menu's slice right after it.
    void copySelectedSlice();
    // Menu "Up Level" / "Down Level": the menu's slice one place up or down in the stacking order.
    void moveToPrevious();
    void moveToNext();
    // Menu "Edit": the menu's slice (or transition) gets the property panel; the cursor moves to the press
    // when it lies outside the slice or far after the press.
    void editSelectedSlice();

  private:
    // Adds a copy of `slice` starting at `start` on `track`, placed, with the copied slice's end transition
    // to a neighbour removed, as one step.
    void addCopy(const std::shared_ptr<EditTrack>& track, const EditSlice& slice, std::int64_t start);
    void push(ChangeList& changes);

    EditProject& project_;
    TrackViewportModel& viewport_;
    TimelineGestureController& gestures_;
    TimelineInputServices services_;
};

}  // namespace cutloom
