/*
 * Draws a stretch of waveform data as filled bars and decides whether a new painter must redraw
 * over an old one. paint takes the bar rectangles from WaveformBars::layout for the given size;
 * shouldRepaint compares the data and range of both painters.
 */
#include "ui/widget/track/painter/waveform_painter.h"

#include <QPainter>

#include "ui/widget/track/waveform/waveform_bars.h"

namespace cutloom {

WaveformPainter::WaveformPainter(std::shared_ptr<const WaveformData> data, std::int64_t inPointMs,
                                 std::int64_t durationMs, QColor color, double pixelsPerSecond,
                                 Completeness completeness)
    : data_(std::move(data)),
      inPointMs_(inPointMs),
      durationMs_(durationMs),
      color_(color),
      pixelsPerSecond_(pixelsPerSecond),
      completeness_(completeness) {}

void WaveformPainter::paint(QPainter& painter, QSizeF size) const {
    QColor fill = color_;
    // Halves the colour's own alpha instead of replacing it: 0.8 becomes 0.4.
    fill.setAlphaF(0.5f * static_cast<float>(color_.alphaF()));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const WaveformBars::Bar& bar :
         WaveformBars::layout(*data_, inPointMs_, durationMs_, size.width(), size.height(), pixelsPerSecond_))
        painter.drawRect(QRectF(bar.x, bar.y, bar.width, bar.height));
    painter.restore();
}

bool WaveformPainter::shouldRepaint(const WaveformPainter& old) const {
    if (completeness_ == Completeness::incomplete) return false;
    // The same data object settles the comparison at once; only different objects have their
    // contents compared.
    return !(old.inPointMs_ == inPointMs_ && old.durationMs_ == durationMs_ &&
             (old.data_ == data_ || *old.data_ == *data_));
}

}  // namespace cutloom
