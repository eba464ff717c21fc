#pragma once

#include <functional>
#include <vector>

#include <QString>

class QMenu;
class QPoint;
class QWidget;

namespace intl {
class S;
}

namespace cutloom {

class TimelineActions;
class TimelineGestureController;

// One entry of the canvas's context menu: its value ("item1" to "item5"), its text, whether it can be chosen
// and what it does.
struct ContextMenuEntry {
    QString value;
    QString text;
    bool enabled = true;
    std::function<void()> action;
};

// The entries for the last secondary press: on one slice of a selection of several, only Delete acts (on
// all of them); on a transition mark, edit or delete the transition; on one slice or on empty canvas, edit,
// up and down a level, copy and delete (on empty canvas each finds nothing to act on).
std::vector<ContextMenuEntry> timelineContextMenuEntries(const intl::S& s,
                                                         const TimelineGestureController& gestures,
                                                         TimelineActions& actions);

// The menu of the entries as a widget: 25-px rows, 12-px text indented 20 px, black or grey when disabled,
// on light grey with a light blue highlight. Choosing an entry runs its action. The caller pops it up
// (QMenu::popup at a point, or exec); it deletes itself when it closes.
QMenu* makeTimelineContextMenu(std::vector<ContextMenuEntry> entries, QWidget* parent);

}  // namespace cutloom
