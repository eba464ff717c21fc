#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QPointF>

#include "ui/widget/track/canvas/timeline_input_handler.h"
#include "ui/widget/track/input/timeline_input_services.h"

class QMimeData;

namespace cutloom {

class DraggableEditResource;
class EditProject;
class TimelineActions;
class TimelineDropController;
class TimelineGestureController;
class TimelineWidget;
class TrackViewportModel;

// A resource dragged over the canvas and the point of its drag image the pointer holds.
struct DraggedResource {
    std::shared_ptr<DraggableEditResource> resource;
    QPointF grabOffset;
};

// Hands the timeline canvas's Qt events to the gesture, drop and key controllers as plain values, keeps the
// canvas's touch mode in step, tracks Control through an application-wide event filter that consumes
// nothing, and opens the context menu and the missing-media tip. A child of the canvas; GUI thread only.
class TimelineCanvasInput : public QObject, public TimelineInputHandler {
    Q_OBJECT

  public:
    struct Options {
        // The resource a drag of this process carries, or none (the resource pane's mime data).
        std::function<DraggedResource(const QMimeData* data)> resourceOf;
        // Overrides of the canvas's services (the clock in tests); empty fields take the defaults.
        TimelineInputServices services;
    };

    // Attaches itself to the canvas (its input handler), which owns it: it goes only with the canvas.
    TimelineCanvasInput(TimelineWidget& canvas, Options options);
    ~TimelineCanvasInput() override;

    TimelineGestureController& gestures() const { return *gestures_; }
    TimelineDropController& drops() const { return *drops_; }
    TimelineActions& actions() const { return *actions_; }

    void mousePress(QMouseEvent& event) override;
    void mouseMove(QMouseEvent& event) override;
    void mouseRelease(QMouseEvent& event) override;
    void mouseDoubleClick(QMouseEvent& event) override;
    void enter(QEnterEvent& event) override;
    void leave(QEvent& event) override;
    void keyPress(QKeyEvent& event) override;
    void contextMenu(QContextMenuEvent& event) override;
    void dragEnter(QDragEnterEvent& event) override;
    void dragMove(QDragMoveEvent& event) override;
    void dragLeave(QDragLeaveEvent& event) override;
    void drop(QDropEvent& event) override;

  protected:
    // Control's key-down and key-up anywhere in the application; never consumed.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TimelineInputServices completed(TimelineInputServices services);
    void openMenu(CanvasPoint point);
    void showNoFileTips(MissingMediaKind kind);
    void syncTouchMode();

    TimelineWidget& canvas_;
    Options options_;
    std::unique_ptr<TimelineGestureController> gestures_;
    std::unique_ptr<TimelineDropController> drops_;
    std::unique_ptr<TimelineActions> actions_;
};

}  // namespace cutloom
