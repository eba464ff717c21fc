/*
 * Ties the two scroll bars, the viewport model and the child widgets together. Input moves a bar,
 * the bar's valueChanged writes the model's offset, and the model's notification comes back to
 * rebuildContent, which refits the bar ranges to the project and zoom. The comparisons before each
 * write end this loop, so keep them when adding a new path. Two followers move the horizontal bar
 * by themselves: onScaleChanged after a zoom and onPtsChanged when the cursor moves. Both need
 * areaWidth_, which is 0 until the first resize.
 */
#include "ui/widget/track/canvas/track_widget.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <QDebug>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "drawable/edit_project.h"
#include "drawable/track_update_notifier.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/track/canvas/ruler_widget.h"
#include "ui/widget/track/canvas/track_area_geometry.h"
#include "ui/widget/track/canvas/track_head_widget.h"

namespace cutloom {

namespace {

using Geometry = TrackAreaGeometry;

// A 12 px box with an 8 px thumb, track and thumb always shown, no arrow buttons.
const char* const kScrollBarStyle =
    "QScrollBar { background: #F7F7F7; border: none; margin: 0; }"
    "QScrollBar:horizontal { height: 12px; }"
    "QScrollBar:vertical { width: 12px; }"
    "QScrollBar::handle { background: #C4C4C4; border-radius: 4px; }"
    "QScrollBar::handle:hover { background: #A8A8A8; }"
    "QScrollBar::handle:horizontal { min-width: 24px; margin: 2px 0; }"
    "QScrollBar::handle:vertical { min-height: 24px; margin: 0 2px; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: none; }";

const QColor kRulerBorder(0xF1, 0xF1, 0xF1);

// A whole-pixel scroll position; the bars hold integers.
int pixels(double value) {
    // Rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return static_cast<int>(std::lround(value));
}

}  // namespace

TrackWidget::TrackWidget(EditProject& project, TrackViewportModel& viewport, Options options, QWidget* parent)
    : QWidget(parent), project_(project), viewport_(viewport), lastAppliedScale_(viewport.trackScale()) {
    ruler_ = new RulerWidget(
        project_, viewport_, [this](double delta) { scrollHorizontally(delta); }, this);
    head_ = new TrackHeadWidget(
        project_, viewport_, [this](QPointF delta) { pan(delta); }, this);
    TimelineWidget::Options canvasOptions;
    // Lets pan ignore head drags for as long as the canvas reports a press.
    canvasOptions.onTouchChanged = [this](bool pressed) { timelineBusy_ = pressed; };
    canvasOptions.painters = options.painters;
    canvasOptions.facts = options.facts;
    canvas_ = new TimelineWidget(project_, viewport_, std::move(canvasOptions), this);
    horizontal_ = new QScrollBar(Qt::Horizontal, this);
    vertical_ = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar* bar : {horizontal_, vertical_}) {
        bar->setStyleSheet(QString::fromLatin1(kScrollBarStyle));
        // Nothing can scroll until rebuildContent sets real ranges.
        bar->setRange(0, 0);
    }
    // The vertical bar lies over the canvas's right edge and, at full height, over the end of the
    // horizontal bar, so it has to be on top of its siblings.
    vertical_->raise();

    // Each bar's position becomes the model's offset when it differs (the setter notifies).
    connect(horizontal_, &QScrollBar::valueChanged, this, [this](int value) {
        if (viewport_.offsetX() != value) viewport_.setOffsetX(value);
    });
    connect(vertical_, &QScrollBar::valueChanged, this, [this](int value) {
        if (viewport_.offsetY() != value) viewport_.setOffsetY(value);
    });
    // The ranges must be refitted first: zooming in widens the content, and a centring target
    // beyond the old maximum would be clamped by the bar.
    connect(&viewport_, &TrackViewportModel::changed, this, [this] {
        rebuildContent();
        onScaleChanged();
    });
    connect(&project_.trackNotifier(), &TrackUpdateNotifier::changed, this, [this] {
        rebuildContent();
        onPtsChanged();
    });
}

double TrackWidget::visibleWidth() const {
    return areaWidth_ - Geometry::kHeadWidth;
}

// The canvas's height: the horizontal bar covers the lowest 12 px below the ruler, so the last track scrolls
// up past it.
double TrackWidget::visibleHeight() const {
    return std::max(0.0, height() - Geometry::kRulerHeight - Geometry::kScrollBarSize);
}

// The bars run against the pointer: dragging right by 30 px lowers the horizontal value by 30, so
// the content follows the hand. The bars clamp at both ends.
void TrackWidget::pan(QPointF delta) {
    if (timelineBusy_) return;
    if (delta.x() != 0) horizontal_->setValue(pixels(horizontal_->value() - delta.x()));
    if (delta.y() != 0) vertical_->setValue(pixels(vertical_->value() - delta.y()));
    updateOffsetXY();
}

void TrackWidget::scrollHorizontally(double delta) {
    horizontal_->setValue(pixels(horizontal_->value() + delta));
    updateOffsetXY();
}

// Needed besides the valueChanged handlers, because a bar whose value does not change sends no
// signal while the model may still hold another offset, for instance one beyond the range.
void TrackWidget::updateOffsetXY() {
    if (viewport_.offsetX() != horizontal_->value()) viewport_.setOffsetX(horizontal_->value());
    if (viewport_.offsetY() != vertical_->value()) viewport_.setOffsetY(vertical_->value());
}

// A bar's maximum is the content less the visible part: 2000 px of content in 1000 visible px
// scrolls from 0 to 1000, and content that fits gives 0. Shrinking a range can clamp the value,
// which fires valueChanged and may lead back in here before the sizes below are stored; the inner
// call sets the same ranges, so it ends there.
void TrackWidget::rebuildContent() {
    const double w = Geometry::contentWidth(project_.duration(), viewport_.pixelsPerSecond(), areaWidth_);
    const double h = Geometry::contentHeight(project_);
    horizontal_->setPageStep(std::max(1, pixels(visibleWidth())));
    horizontal_->setRange(0, std::max(0, pixels(w - visibleWidth())));
    vertical_->setPageStep(std::max(1, pixels(visibleHeight())));
    vertical_->setRange(0, std::max(0, pixels(h - visibleHeight())));
    const bool heightChanged = h != contentHeight_;
    const bool changed = w != contentWidth_ || heightChanged;
    contentWidth_ = w;
    contentHeight_ = h;
    // Among the children only the vertical bar's length depends on the content, and only on its
    // height.
    if (heightChanged) layoutChildren();
    // The model follows the new extent once the current notification is over.
    if (changed) QTimer::singleShot(0, this, [this] { updateOffsetXY(); });
}

// Runs on each viewport notification, scrolling included, and acts only when the zoom level
// differs from the one last centred for. If the target cannot be computed the level is not
// recorded, so the next notification tries again.
void TrackWidget::onScaleChanged() {
    if (areaWidth_ == 0 || viewport_.trackScale() == lastAppliedScale_) return;
    try {
        const double target = Geometry::zoomFollowTarget(project_.previewPts(), viewport_.pixelsPerSecond(),
                                                         visibleWidth(), contentWidth_);
        // Setting the bar can re-enter this method through the model before the level is recorded.
        // The inner call gets the same target, finds the bar already there and records the level.
        if (horizontal_->value() != pixels(target)) horizontal_->setValue(pixels(target));
        lastAppliedScale_ = viewport_.trackScale();
    } catch (const std::exception& error) {
        qDebug().noquote() << "onScaleChanged err " << error.what();
    }
}

// The track notifier also fires for hover and folding, so an unmoved cursor returns early;
// otherwise the view would jump back to the cursor after the user scrolled away from it.
void TrackWidget::onPtsChanged() {
    if (areaWidth_ == 0) return;
    const std::int64_t cursor = std::min(project_.previewPts(), project_.duration());
    if (cursor == lastCursor_) return;
    lastCursor_ = cursor;
    const auto target = Geometry::autoScrollTarget(cursor, project_.duration(), viewport_.pixelsPerSecond(),
                                                   horizontal_->value(), visibleWidth(), contentWidth_);
    // An empty target means that no scroll is wanted.
    if (target && pixels(*target) != horizontal_->value()) {
        horizontal_->setValue(pixels(*target));
        updateOffsetXY();
    }
}

void TrackWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRectF(0, 0, width(), 1), kRulerBorder);
}

void TrackWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Set before rebuildContent, which takes the visible width from it.
    areaWidth_ = width();
    rebuildContent();
    // Called in any case, because rebuildContent lays out the children only when the content
    // height changed.
    layoutChildren();
}

void TrackWidget::layoutChildren() {
    const int w = width();
    const int h = height();
    const int ruler = static_cast<int>(Geometry::kRulerHeight);
    const int headWidth = static_cast<int>(Geometry::kHeadWidth);
    const int bar = static_cast<int>(Geometry::kScrollBarSize);
    const int part = std::max(0, h - ruler);
    // Starts at y = 1 to leave the top pixel row to the border line from paintEvent.
    ruler_->setGeometry(headWidth, 1, std::max(0, w - headWidth), ruler - 1);
    head_->setGeometry(0, ruler, headWidth, part);
    canvas_->setGeometry(headWidth, ruler, std::max(0, w - headWidth), std::max(0, part - bar));
    horizontal_->setGeometry(headWidth, h - bar, std::max(0, w - headWidth), bar);
    // As tall as the part when the tracks are taller, else as tall as the tracks and centred.
    const int tracks = pixels(contentHeight_);
    // With a part of 400 px and tracks of 250 px the bar is 250 px tall and starts 75 px below the
    // ruler; with tracks of 600 px it fills the 400 px.
    const int barHeight = std::min(part, tracks);
    vertical_->setGeometry(w - bar, ruler + (part - barHeight) / 2, bar, barHeight);
}

// Accepted even over the ruler, where nothing scrolls, so that the event does not travel on to the
// parent.
void TrackWidget::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (event->position().y() < Geometry::kRulerHeight) return;
    // Positive is down, as the wheel's scroll distance: one notch is 40 px.
    const QPoint pixelDelta = event->pixelDelta();
    // Qt counts a usual notch as 120, positive when rolled away from the user, so rolling up gives
    // -40. A device that reports pixels is taken at its word instead.
    const double deltaY = pixelDelta.y() != 0 ? -pixelDelta.y() : -event->angleDelta().y() / 3.0;
    // Either source of Control is enough: the model's own key state or the modifiers carried by
    // the event.
    if (viewport_.isCtrlPressed() || event->modifiers().testFlag(Qt::ControlModifier)) {
        const double level = Geometry::zoomAfterWheel(viewport_.trackScale(), deltaY);
        if (level != viewport_.trackScale()) viewport_.setTrackScale(level);
        return;
    }
    if (deltaY == 0) return;
    vertical_->setValue(pixels(vertical_->value() + deltaY));
    updateOffsetXY();
}

}  // namespace cutloom
