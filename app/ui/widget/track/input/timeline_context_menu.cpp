/*
 * Builds the timeline's context menu in two steps: the gestures' state is turned into a plain list
 * of entries, and the list into a QMenu. Keeping the list apart from the widget lets the choice of
 * entries be examined without showing a menu. Each enabled entry carries a closure that calls one
 * TimelineActions method, which looks up its target when it runs, not when the menu is built.
 */
#include "ui/widget/track/input/timeline_context_menu.h"

#include <QAction>
#include <QMenu>

#include "drawable/edit_slice.h"
#include "l10n.h"
#include "ui/widget/track/input/timeline_actions.h"
#include "ui/widget/track/input/timeline_gesture_controller.h"

namespace cutloom {

std::vector<ContextMenuEntry> timelineContextMenuEntries(const intl::S& s,
                                                         const TimelineGestureController& gestures,
                                                         TimelineActions& actions) {
    TimelineActions* act = &actions;
    // Binds a method to the actions object. The closures outlive this call, so both pointers are
    // captured by value, and the TimelineActions object has to live as long as the menu can still
    // trigger an entry.
    const auto run = [act](void (TimelineActions::*action)()) { return [act, action] { (act->*action)(); }; };
    // Tested before the slice type, so a selection of several gets this list even when the menu's
    // slice is a transition. The disabled entries carry an empty action.
    if (gestures.isMultiSelect()) {
        return {
            {QStringLiteral("item1"), s.edit(), false, {}},
            {QStringLiteral("item2"), s.upLevel(), false, {}},
            {QStringLiteral("item3"), s.downLevel(), false, {}},
            {QStringLiteral("item5"), s.delete_(), true, run(&TimelineActions::deleteSelectedSlice)},
        };
    }
    // May be null, as after a press on empty canvas; the full list below is then returned. The
    // values keep their meaning across the three lists: item5 deletes in each, and item4 is simply
    // absent where copying is not offered.
    const std::shared_ptr<EditSlice>& menuSlice = gestures.menuSlice();
    if (menuSlice && menuSlice->type() == EditSliceType::transition) {
        return {
            {QStringLiteral("item1"), s.editTrans(), true, run(&TimelineActions::editSelectedSlice)},
            {QStringLiteral("item5"), s.deleteTrans(), true, run(&TimelineActions::deleteSelectedSlice)},
        };
    }
    return {
        {QStringLiteral("item1"), s.edit(), true, run(&TimelineActions::editSelectedSlice)},
        {QStringLiteral("item2"), s.upLevel(), true, run(&TimelineActions::moveToPrevious)},
        {QStringLiteral("item3"), s.downLevel(), true, run(&TimelineActions::moveToNext)},
        {QStringLiteral("item4"), s.copy(), true, run(&TimelineActions::copySelectedSlice)},
        {QStringLiteral("item5"), s.delete_(), true, run(&TimelineActions::deleteSelectedSlice)},
    };
}

// Takes the entries by value so that their actions can be moved into the connections.
QMenu* makeTimelineContextMenu(std::vector<ContextMenuEntry> entries, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(
        QStringLiteral("QMenu { background: #F0F0F0; border: none; padding: 0; }"
                       "QMenu::item { height: 25px; padding: 0 20px 0 20px; font-size: 12px; color: black;"
                       " background: transparent; }"
                       "QMenu::item:selected { background: #90C8F6; }"
                       "QMenu::item:disabled { color: #6D6D6D; }"));
    for (ContextMenuEntry& entry : entries) {
        QAction* action = menu->addAction(entry.text);
        action->setData(entry.value);
        action->setEnabled(entry.enabled);
        // Calling an empty std::function throws, so an entry without an action is not connected.
        // The menu is the connection's context object, which ends the connection, and frees the
        // moved closure, along with the menu.
        if (entry.action)
            QObject::connect(action, &QAction::triggered, menu, [run = std::move(entry.action)] { run(); });
    }
    return menu;
}

}  // namespace cutloom
