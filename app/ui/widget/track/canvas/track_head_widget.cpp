/*
 * Shows the head column and turns mouse input on it into taps, pans and hover. Painting, taps and
 * hover each build a fresh TrackHeadLayout from the current offset and width, so hit boxes match
 * what is drawn and no geometry is cached. A press starts as a possible tap and becomes a pan once
 * it has moved far enough; the release then decides whether a button or an arrow was hit. Hover
 * lives on the track itself, where the painter reads it, and the track notifier brings the
 * repaint.
 */
#include "ui/widget/track/canvas/track_head_widget.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "assets/asset_bundle.h"
#include "drawable/edit_project.h"
#include "drawable/edit_track.h"
#include "drawable/track_update_notifier.h"
#include "l10n.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/track/canvas/track_head_layout.h"

namespace cutloom {

TrackHeadWidget::TrackHeadWidget(EditProject& project, TrackViewportModel& viewport,
                                 std::function<void(QPointF)> onPan, QWidget* parent)
    : QWidget(parent), project_(project), viewport_(viewport), onPan_(std::move(onPan)) {
    // Without tracking, Qt sends move events only while a button is held, and the arrows would not
    // light up under a free pointer.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    connect(&viewport_, &TrackViewportModel::changed, this, qOverload<>(&QWidget::update));
    connect(&project_.trackNotifier(), &TrackUpdateNotifier::changed, this, qOverload<>(&QWidget::update));
    loadIcons();
}

void TrackHeadWidget::loadIcons() {
    // The bundle is in the library, so the icons are decoded at once; a missing one stops the loading there
    // and the column is drawn without icons.
    for (const EditTrackType type : {EditTrackType::video, EditTrackType::music, EditTrackType::audio,
                                     EditTrackType::image, EditTrackType::text}) {
        if (icons_.count(type)) continue;
        try {
            // The right side is evaluated first, so a load that throws leaves no empty entry that
            // the count above would take for a loaded icon.
            icons_[type] = AssetBundle::image(TrackHeadPainter::iconPath(type));
        } catch (const std::exception&) {
            return;
        }
    }
    iconsLoaded_ = true;
}

void TrackHeadWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const TrackHeadLayout layout(project_, viewport_.offsetY(), width());
    // Stands in until the whole set is loaded, so a partly filled map is not drawn.
    static const TrackHeadPainter::Icons none;
    TrackHeadPainter::paint(painter, layout, project_, iconsLoaded_ ? icons_ : none, intl::S::of(this));
}

void TrackHeadWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    panning_ = false;
    pressAt_ = lastAt_ = event->position();
}

void TrackHeadWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (!pressed_) {
        hover(at);
        return;
    }
    // Below the drag distance the press still counts as a tap. The first delta runs from the press
    // point: pressed at x = 50 and past the threshold at 62, the content moves 12 px, with nothing
    // lost.
    if (!panning_ && (at - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        panning_ = true;
        lastAt_ = pressAt_;
    }
    if (panning_) {
        const QPointF delta = at - lastAt_;
        lastAt_ = at;
        if (onPan_) onPan_(delta);
    }
}

void TrackHeadWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    if (!panning_) tap(event->position());
    panning_ = false;
}

void TrackHeadWidget::enterEvent(QEnterEvent* event) {
    hover(event->position());
}

void TrackHeadWidget::leaveEvent(QEvent*) {
    clearHover();
}

// The button is tried before the arrow, so one click does at most one thing.
void TrackHeadWidget::tap(QPointF position) {
    const TrackHeadLayout layout(project_, viewport_.offsetY(), width());
    if (const auto track = layout.findTrackAtPos(position.x(), position.y(), HeadTarget::button)) {
        TrackHeadActions::tapButton(project_, track);
    } else if (const auto arrow = layout.findTrackAtPos(position.x(), position.y(), HeadTarget::foldArrow)) {
        TrackHeadActions::toggleFold(project_, arrow->type());
    }
}

// Returns early while the pointer stays on the same arrow or on none, otherwise each mouse move
// would fire the notifier and rebuild the track area. The weak pointer lets a removed track go; it
// then locks to null and is not touched.
void TrackHeadWidget::hover(QPointF position) {
    const TrackHeadLayout layout(project_, viewport_.offsetY(), width());
    const auto found = layout.findTrackAtPos(position.x(), position.y(), HeadTarget::foldArrow);
    const auto previous = hovered_.lock();
    if (previous == found) return;
    if (previous) previous->setHover(false);
    hovered_ = found;
    if (found) found->setHover(true);
    project_.trackNotifier().update();
}

void TrackHeadWidget::clearHover() {
    if (const auto previous = hovered_.lock()) previous->setHover(false);
    hovered_.reset();
    project_.trackNotifier().update();
}

}  // namespace cutloom
