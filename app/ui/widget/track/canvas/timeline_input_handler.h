#pragma once

class QContextMenuEvent;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QEnterEvent;
class QEvent;
class QKeyEvent;
class QMouseEvent;

namespace cutloom {

// What the canvas hands on of its input: pointer gestures, hovering, keys, drops and the context menu. The
// canvas itself only reports presses to the track area (TimelineWidget::Options::onTouchChanged) and paints;
// the rules of each gesture live in the handler. Every call comes on the GUI thread from the canvas's event
// handler of the same name; the default does nothing and leaves the event as Qt would.
class TimelineInputHandler {
  public:
    virtual ~TimelineInputHandler() = default;

    virtual void mousePress(QMouseEvent&) {}
    virtual void mouseMove(QMouseEvent&) {}
    virtual void mouseRelease(QMouseEvent&) {}
    virtual void mouseDoubleClick(QMouseEvent&) {}
    virtual void enter(QEnterEvent&) {}
    virtual void leave(QEvent&) {}
    virtual void keyPress(QKeyEvent&) {}
    virtual void keyRelease(QKeyEvent&) {}
    virtual void contextMenu(QContextMenuEvent&) {}
    virtual void dragEnter(QDragEnterEvent&) {}
    virtual void dragMove(QDragMoveEvent&) {}
    virtual void dragLeave(QDragLeaveEvent&) {}
    virtual void drop(QDropEvent&) {}
};

}  // namespace cutloom
