/*
 * Turns project, viewport and gesture state into paint records and draws them in layers, and
 * passes input to an optional handler. Change signals just mark a build as due and schedule an
 * update; the next paint runs the build, which refills the two record lists and hands the same
 * records to the layer cache and the slice painters. News from a slice painter skips the build and
 * damages the cache alone. Presses are reported before the handler sees them, and a flag kept from
 * press to release pairs the two reports.
 */
#include "ui/widget/track/canvas/timeline_widget.h"

#include <QMouseEvent>
#include <QPainter>

#include "drawable/edit_project.h"
#include "drawable/edit_track.h"
#include "drawable/track_update_notifier.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/track/canvas/model_slice_facts_source.h"
#include "ui/widget/track/canvas/selected_box_painter.h"
#include "ui/widget/track/canvas/timeline_input_handler.h"
#include "ui/widget/track/canvas/timeline_painter.h"
#include "ui/widget/track/logic/timeline_overlay.h"
#include "ui/widget/track/logic/track_rows.h"
#include "ui/widget/track/painter/slice_painter_set.h"
#include "ui/widget/track/painter/video_thumbnail_reader.h"
#include "ui/widget/track/painter/waveform_extraction_singleton.h"

namespace cutloom {

namespace {

// Fills the gaps in the caller's services. The viewport is overwritten even when the caller set
// one, and rebuildNow() relies on waveforms being non-null afterwards.
SlicePainterServices completed(SlicePainterServices services, TrackViewportModel& viewport) {
    services.viewport = &viewport;
    if (!services.waveforms) services.waveforms = &WaveformExtractionSingleton::instance();
    if (!services.thumbnails) services.thumbnails = &VideoThumbnailReader::instance();
    return services;
}

}  // namespace

TimelineWidget::TimelineWidget(EditProject& project, TrackViewportModel& viewport, Options options,
                               QWidget* parent)
    : QWidget(parent), project_(project), viewport_(viewport), options_(std::move(options)) {
    // The services must be completed before the painter set is made from them below.
    options_.painters = completed(options_.painters, viewport_);
    // ownFacts_ stays null when the caller supplies a source, so facts_ is the pointer to read in
    // both cases.
    if (!options_.facts) ownFacts_ = std::make_unique<ModelSliceFactsSource>();
    facts_ = options_.facts ? options_.facts : ownFacts_.get();
    painters_ = new SlicePainterSet(options_.painters, this);

    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    connect(&viewport_, &TrackViewportModel::changed, this, &TimelineWidget::requestRebuild);
    connect(&project_.trackNotifier(), &TrackUpdateNotifier::changed, this, &TimelineWidget::requestRebuild);
    // The records are unchanged here, so marking the box in the cache and scheduling a paint is
    // enough; no build is due.
    connect(painters_, &SlicePainterSet::repaintNeeded, this, [this](CanvasRect box) {
        layers_.repaintSlice(box);
        update();
    });
}

// Defined here because ownFacts_ needs the complete SliceFactsSource type for deletion, and the
// header just forward declares it.
TimelineWidget::~TimelineWidget() = default;

TimelineView TimelineWidget::view() const {
    return TimelineView{viewport_.pixelsPerSecond(), viewport_.offsetX(), viewport_.offsetY(),
                        static_cast<double>(width()), static_cast<double>(height())};
}

// Setting the flag again is harmless, and Qt merges pending updates, so repeated calls before a
// paint cost one build.
void TimelineWidget::requestRebuild() {
    buildDue_ = true;
    update();
}

void TimelineWidget::rebuildNow() {
    buildDue_ = false;
    const TimelineView now = view();
    // One view snapshot serves the builder, the cache and the painters, so they agree on the zoom.
    const PaintListBuilder builder(project_, temp_, touchMode_, *facts_, now);
    options_.painters.waveforms->loadWaveforms(viewport_.showWaveform(), builder.audioPaintList());
    unselected_ = builder.build(SliceSelection::unselected);
    selected_ = builder.build(SliceSelection::selected);

    // Counts the slices on the visible rows, on screen or not. With 10 there and 3 unselected plus
    // 1 selected record, painted is 4 and culled is 6.
    std::size_t shown = 0;
    const TrackRows rows = TrackRows::of(project_);
    for (const TrackRow& row : rows.rows())
        shown += row.track->slices().size();
    counts_.painted = unselected_.size() + selected_.size();
    counts_.culled = shown - counts_.painted;

    // Unselected records go first, the order in which the layers are painted, so selected slices
    // end up on top.
    std::vector<SlicePaintData> records;
    records.reserve(counts_.painted);
    records.insert(records.end(), unselected_.begin(), unselected_.end());
    records.insert(records.end(), selected_.begin(), selected_.end());
    // The cache must read the records before the next line moves them away.
    layers_.rebuilt(records, now.pixelsPerSecond);
    painters_->rebuild(std::move(records), now.pixelsPerSecond);
}

// Reflects the cache as it stands; a build that is still due can change the answer.
TimelineWidget::SliceRepaint TimelineWidget::nextSliceRepaint() const {
    if (layers_.valid()) return SliceRepaint::none;
    return layers_.partial() ? SliceRepaint::partial : SliceRepaint::full;
}

void TimelineWidget::repaintAllSlices() {
    layers_.invalidate();
    update();
}

const std::vector<SlicePaintData>& TimelineWidget::paintList(SliceSelection selection) const {
    return selection == SliceSelection::selected ? selected_ : unselected_;
}

void TimelineWidget::paintLayers(QPainter& painter) {
    // The build must come first, as the cache and painters work from its records.
    if (buildDue_) rebuildNow();
    const TimelineView now = view();
    painter.save();
    painter.setClipRect(QRectF(0, 0, now.width, now.height));
    TimelinePainter::paint(painter, project_, now);
    layers_.paint(painter, QSizeF(now.width, now.height), *painters_);
    // The overlay is computed afresh at each paint from the project and gesture state, and drawn
    // outside the slice cache.
    SelectedBoxPainter::paint(painter, TimelineOverlay::build(project_, temp_, now), now);
    painter.restore();
}

void TimelineWidget::notifyTouchChanged(bool pressed) {
    if (options_.onTouchChanged) options_.onTouchChanged(pressed);
}

void TimelineWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintLayers(painter);
}

// The new size changes which slices are culled, so the records are rebuilt as well as the cached
// layers dropped.
void TimelineWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layers_.invalidate();
    requestRebuild();
}

void TimelineWidget::mousePressEvent(QMouseEvent* event) {
    // buttons() holds every button now down, so a right press while the left is held does not
    // count as secondary and is reported.
    secondaryPress_ = event->buttons() == Qt::RightButton;
    if (!secondaryPress_) notifyTouchChanged(true);
    if (input_) input_->mousePress(*event);
}

void TimelineWidget::mouseMoveEvent(QMouseEvent* event) {
    if (input_) input_->mouseMove(*event);
}

void TimelineWidget::mouseReleaseEvent(QMouseEvent* event) {
    // The flag must be read before it is reset, or the release of a secondary press would report
    // an end without a start.
    if (!secondaryPress_) notifyTouchChanged(false);
    secondaryPress_ = false;
    if (input_) input_->mouseRelease(*event);
}

void TimelineWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the second press of a double click as this event; it is a press like the first.
    secondaryPress_ = event->buttons() == Qt::RightButton;
    if (!secondaryPress_) notifyTouchChanged(true);
    if (input_) input_->mouseDoubleClick(*event);
}

void TimelineWidget::enterEvent(QEnterEvent* event) {
    if (input_) input_->enter(*event);
}

void TimelineWidget::leaveEvent(QEvent* event) {
    if (input_) input_->leave(*event);
}

// Without a handler the base class gets the key, which lets Qt offer it to the parent widget.
void TimelineWidget::keyPressEvent(QKeyEvent* event) {
    if (input_)
        input_->keyPress(*event);
    else
        QWidget::keyPressEvent(event);
}

void TimelineWidget::keyReleaseEvent(QKeyEvent* event) {
    if (input_)
        input_->keyRelease(*event);
    else
        QWidget::keyReleaseEvent(event);
}

void TimelineWidget::contextMenuEvent(QContextMenuEvent* event) {
    if (input_) input_->contextMenu(*event);
}

void TimelineWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (input_) input_->dragEnter(*event);
}

void TimelineWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (input_) input_->dragMove(*event);
}

void TimelineWidget::dragLeaveEvent(QDragLeaveEvent* event) {
    if (input_) input_->dragLeave(*event);
}

void TimelineWidget::dropEvent(QDropEvent* event) {
    if (input_) input_->drop(*event);
}

}  // namespace cutloom
