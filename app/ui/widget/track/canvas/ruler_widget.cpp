/*
 * Turns mouse and wheel input on the ruler into seeks, scrolling and zoom, and repaints from the
 * current project and viewport state. It keeps no copy of the cursor or scale: input changes the
 * project or the viewport, and painting reads them afresh. Both are held by reference and must
 * outlive the widget.
 */
#include "ui/widget/track/canvas/ruler_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "drawable/edit_project.h"
#include "drawable/project_preview_controller.h"
#include "drawable/track_update_notifier.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/track/canvas/ruler_painter.h"

namespace cutloom {

RulerWidget::RulerWidget(EditProject& project, TrackViewportModel& viewport,
                         std::function<void(double)> onHorizontalScroll, QWidget* parent)
    : QWidget(parent),
      project_(project),
      viewport_(viewport),
      onHorizontalScroll_(std::move(onHorizontalScroll)) {
    connect(&viewport_, &TrackViewportModel::changed, this, qOverload<>(&QWidget::update));
    connect(&project_.trackNotifier(), &TrackUpdateNotifier::changed, this, qOverload<>(&QWidget::update));
}

RulerScale RulerWidget::scale() const {
    return RulerScale{viewport_.offsetX(), viewport_.framesPerTick(), viewport_.tickWidth(),
                      viewport_.ticksPerMajor()};
}

void RulerWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.fillRect(rect(), Qt::white);
    RulerPainter::paint(painter, scale(), size(), project_.previewPts());
}

void RulerWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Set even when the press seeks nowhere, so a drag that begins beyond the project's end still
    // moves the cursor.
    pressed_ = true;
    seekAt(event->position().x());
}

void RulerWidget::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_) dragTo(event->position().x());
}

void RulerWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = false;
}

void RulerWidget::wheelEvent(QWheelEvent* event) {
    event->accept();
    // The sign is turned because zoomStep zooms in on a negative delta: an angle of 120 becomes
    // -120 and takes level 5 to 6. At level 24 the result equals the current level and nothing is
    // set.
    const double level = RulerLayout::zoomStep(viewport_.trackScale(), -event->angleDelta().y());
    if (level != viewport_.trackScale()) viewport_.setTrackScale(level);
}

void RulerWidget::seekAt(double x) {
    // The press puts the cursor itself: the stop must not move it to the played position.
    if (ProjectPreviewController* controller = project_.previewController())
        controller->stop(StopCursor::KeepCursor).detach();
    // A press beyond the end has stopped playback by now, but the cursor stays where it is.
    if (const auto time = RulerLayout::pressTime(scale(), x, project_.duration()))
        project_.setPreviewPts(*time);
}

void RulerWidget::dragTo(double x) {
    const auto seek = RulerLayout::dragSeek(scale(), x, width(), project_.duration());
    if (!seek) return;
    // The seek time was worked out with the offset from before this scroll and already includes
    // half of it, so it must not be computed again afterwards.
    if (seek->scroll != 0 && onHorizontalScroll_) onHorizontalScroll_(seek->scroll);
    if (seek->time != project_.previewPts()) project_.setPreviewPts(seek->time);
}

}  // namespace cutloom
