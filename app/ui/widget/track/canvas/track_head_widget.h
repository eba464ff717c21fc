#pragma once

#include <functional>
#include <memory>

#include <QPointF>
#include <QWidget>

#include "ui/widget/track/canvas/track_head_painter.h"

namespace cutloom {

class EditProject;
class EditTrack;
class TrackViewportModel;

// The head column of the track area: names every visible track and holds the buttons that add and remove
// extra tracks and the arrows that fold them (TrackHeadLayout, TrackHeadActions). It follows the viewport's
// vertical offset and repaints when the viewport or the track notifier fires. A click (a press released
// without moving past the drag distance) hits a button or an arrow; a drag pans the track area instead. The
// pointer over a fold arrow lights it up.
//
// GUI thread only; its parent chain must reach a localization scope (the labels).
class TrackHeadWidget : public QWidget {
    Q_OBJECT

  public:
    // onPan: the pointer moved by delta while dragging (the track area scrolls against it).
    TrackHeadWidget(EditProject& project, TrackViewportModel& viewport,
                    std::function<void(QPointF delta)> onPan, QWidget* parent = nullptr);

    bool iconsLoaded() const { return iconsLoaded_; }
    std::shared_ptr<EditTrack> hoveredTrack() const { return hovered_.lock(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void loadIcons();
    void hover(QPointF position);
    void clearHover();
    void tap(QPointF position);

    EditProject& project_;
    TrackViewportModel& viewport_;
    std::function<void(QPointF)> onPan_;
    TrackHeadPainter::Icons icons_;
    bool iconsLoaded_ = false;
    std::weak_ptr<EditTrack> hovered_;
    bool pressed_ = false;
    bool panning_ = false;
    QPointF pressAt_;
    QPointF lastAt_;
};

}  // namespace cutloom
