#pragma once

#include <cstdint>
#include <memory>

#include <QColor>
#include <QSizeF>

#include "ui/widget/track/waveform/waveform_data.h"

class QPainter;

namespace cutloom {

// Draws the bars of one slice's waveform layer (WaveformBars) in the bar colour at 50 % opacity. Made for
// each build of the layer; a painter of complete data is marked complete.
class WaveformPainter {
  public:
    enum class Completeness { incomplete, complete };

    WaveformPainter(std::shared_ptr<const WaveformData> data, std::int64_t inPointMs, std::int64_t durationMs,
                    QColor color, double pixelsPerSecond, Completeness completeness);

    void paint(QPainter& painter, QSizeF size) const;

    // Whether a rebuild must repaint over the layer the old painter drew: never for incomplete data (it
    // repaints when its state manager notifies); for complete data unless in-point, duration and data match.
    bool shouldRepaint(const WaveformPainter& old) const;

    const WaveformData& data() const { return *data_; }
    std::int64_t inPointMs() const { return inPointMs_; }
    std::int64_t durationMs() const { return durationMs_; }
    double pixelsPerSecond() const { return pixelsPerSecond_; }
    Completeness completeness() const { return completeness_; }

  private:
    std::shared_ptr<const WaveformData> data_;  // never null
    std::int64_t inPointMs_;
    std::int64_t durationMs_;
    QColor color_;
    double pixelsPerSecond_;
    Completeness completeness_;
};

}  // namespace cutloom
