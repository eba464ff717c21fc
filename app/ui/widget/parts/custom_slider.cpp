/*
 * Converts between a value, its fraction of the range and a pixel position, and draws the track
 * and thumb from the result. Pointer and keys both end in moveTo(), which stores, repaints and
 * signals. setValue() stores and repaints without a signal, so an owner can call it from a
 * valueChanged slot without a loop. A value set by the owner is kept as given; only its drawn
 * position is limited to the range.
 */
#include "custom_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "control_colors.h"
#include "control_painting.h"

namespace cutloom {
namespace {

constexpr int kThumb = 12;
constexpr int kInset = kThumb / 2;  // the thumb never leaves the widget
constexpr int kTrackHeight = 2;
constexpr double kContinuousKeyStep = 0.01;

}  // namespace

CustomSlider::CustomSlider(const Options& options, QWidget* parent)
    : QWidget(parent),
      value_(options.value),
      minimum_(options.minimum),
      maximum_(options.maximum),
      divisions_(options.divisions),
      look_(options.look),
      thumb_(loadControlPicture(QStringLiteral("assets/images/slider_handle.png"))) {
    setFocusPolicy(Qt::NoFocus);
}

void CustomSlider::setValue(double value) {
    if (value == value_) return;
    value_ = value;
    update();
}

void CustomSlider::setRange(double minimum, double maximum) {
    // The value is left alone and may now lie outside the range; fraction() then pins the thumb to
    // an end.
    minimum_ = minimum;
    maximum_ = maximum;
    update();
}

void CustomSlider::setDivisions(std::optional<int> divisions) {
    // Divisions are not drawn, so no repaint is needed. The current value stays off the new grid
    // until the next press, drag or key.
    divisions_ = divisions;
}

void CustomSlider::setLook(Look look) {
    if (look == look_) return;
    look_ = look;
    update();
}

double CustomSlider::fraction(double value) const {
    const double span = maximum_ - minimum_;
    // The negated test also catches a NaN span. An empty or reversed range puts the thumb at the
    // left end instead of dividing by zero.
    if (!(span > 0) || std::isnan(value)) return 0;
    return std::clamp((value - minimum_) / span, 0.0, 1.0);
}

double CustomSlider::snapped(double fraction) const {
    // With 4 divisions, 0.6 becomes round(2.4) / 4 = 0.5.
    if (divisions_ && *divisions_ >= 1) return std::round(fraction * *divisions_) / *divisions_;
    return fraction;
}

double CustomSlider::thumbX(double value) const {
    // At a width of 120 the thumb's centre travels 108 px, so the middle of the range lies at 6 +
    // 54 = 60.
    return kInset + fraction(value) * std::max(0, width() - kThumb);
}

double CustomSlider::valueAt(double x) const {
    const int travel = width() - kThumb;
    // The inverse of thumbX() before snapping: at a width of 120, x = 87 gives 81 / 108 = 0.75. A
    // widget no wider than the thumb yields the minimum.
    const double f = travel > 0 ? std::clamp((x - kInset) / travel, 0.0, 1.0) : 0.0;
    return minimum_ + snapped(f) * (maximum_ - minimum_);
}

QSize CustomSlider::sizeHint() const {
    return {120, 20};
}

void CustomSlider::moveTo(double value) {
    if (value == value_) return;
    value_ = value;
    update();
    // Emitted last, so a slot already reads the new value() and its own setValue() has the final
    // word.
    emit valueChanged(value);
}

void CustomSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool active = look_ == Look::Active;
    const QColor filled = QColor::fromRgba(active ? control_colors::kBlue : control_colors::kMutedBlue);
    const QColor rest = QColor::fromRgba(active ? control_colors::kTrack : control_colors::kLightTrack);
    const double x = thumbX(value_);
    // The track runs between the outermost positions of the thumb's centre, not across the whole
    // widget.
    const QRectF track(kInset, height() / 2.0 - kTrackHeight / 2.0, std::max(0, width() - kThumb),
                       kTrackHeight);
    painter.fillRect(track, rest);
    painter.fillRect(QRectF(track.left(), track.top(), x - track.left(), kTrackHeight), filled);
    drawPicture(painter, QRectF(x - kThumb / 2.0, height() / 2.0 - kThumb / 2.0, kThumb, kThumb), thumb_);
    if (hasFocus()) paintFocusFrame(painter, rect());
}

void CustomSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragging_ = true;
    moveTo(valueAt(event->position().x()));
}

void CustomSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) moveTo(valueAt(event->position().x()));
}

void CustomSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
}

void CustomSlider::keyPressEvent(QKeyEvent* event) {
    // The step is a fraction of the range, not a value: over 0 to 50 with 10 divisions, one key
    // press moves 0.1, which is 5.
    const double unit = divisions_ && *divisions_ >= 1 ? 1.0 / *divisions_ : kContinuousKeyStep;
    double f = fraction(value_);
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            f = std::max(0.0, f - unit);
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            f = std::min(1.0, f + unit);
            break;
        case Qt::Key_Home:
            f = 0;
            break;
        case Qt::Key_End:
            f = 1;
            break;
        default:
            return QWidget::keyPressEvent(event);
    }
    // Snapping also brings an off-grid value onto the grid: with 4 divisions over 0 to 1, Right
    // from 0.3 gives 0.55, then 0.5.
    moveTo(minimum_ + snapped(f) * (maximum_ - minimum_));
}

}  // namespace cutloom
