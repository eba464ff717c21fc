/*
 * Keeps the progress exactly as given and limits it only when drawing, so the fill and the text
 * work from the same limited value while progress() returns the raw one.
 */
#include "percent_bar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "control_colors.h"
#include "control_painting.h"

namespace cutloom {
namespace {

constexpr int kHeight = 26;
constexpr qreal kRadius = 2;

double drawable(double progress) {
    // NaN is caught first because std::clamp would pass it through, and converting it to int for
    // the text is undefined.
    return std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
}

}  // namespace

PercentBar::PercentBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setFont(controlFont(13));
}

void PercentBar::setProgress(double progress) {
    if (progress == progress_) return;
    progress_ = progress;
    update();
}

QString PercentBar::percentText(double progress) {
    // Truncation keeps 100% for a finished bar: 0.456 gives 45.6 and shows 45%.
    const double percent = std::trunc(drawable(progress) * 100.0);
    return QString::number(static_cast<int>(percent)) + QLatin1Char('%');
}

QSize PercentBar::sizeHint() const {
    return {320, kHeight};
}

void PercentBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(track, QColor::fromRgba(control_colors::kTrack));
    const qreal done = width() * drawable(progress_);
    if (done > 0) {
        painter.save();
        // Clipping the full track keeps its rounded left corners: at 0.25 a bar 320 wide fills 80
        // px with a straight right edge.
        painter.setClipRect(QRectF(0, 0, done, height()));
        painter.fillPath(track, QColor::fromRgba(control_colors::kBlue));
        painter.restore();
    }
    painter.setPen(QColor::fromRgba(control_colors::kInk));
    painter.drawText(rect(), Qt::AlignCenter, percentText(progress_));
}

}  // namespace cutloom
