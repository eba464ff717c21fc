/*
 * Turns a slice's time range and pixel size into bar rectangles. Each slot's index gives both its
 * x and its media time, and WaveformValues::average supplies the loudness for that time. A slice
 * narrower than 2 px yields no bars.
 */
#include "ui/widget/track/waveform/waveform_bars.h"

#include <algorithm>
#include <cmath>

#include "ui/widget/track/waveform/waveform_values.h"

namespace cutloom {

std::vector<WaveformBars::Bar> WaveformBars::layout(const WaveformData& data, std::int64_t inPointMs,
                                                    std::int64_t durationMs, double width, double height,
                                                    double pixelsPerSecond) {
    const double middle = height / 2;
    // A zoom of 0 or less has no time per slot: drawn like missing data.
    if (data.samples.empty() || durationMs <= 0 || data.durationMs <= 0 || pixelsPerSecond <= 0)
        return {Bar{0, middle, width, 0.4}};

    const auto n = static_cast<std::int64_t>(data.samples.size());
    const auto covering = static_cast<std::int64_t>(
        std::trunc(static_cast<double>(n) * static_cast<double>(durationMs) / data.durationMs));
    // 250 values over 10 s and a 4 s slice give 100 covering values; at 400 px that is 4 px each,
    // so even slots are skipped and the first bar stands at x = 2.
    const double spacing = width / static_cast<double>(std::min(n, covering));
    const bool skipEven = spacing > 2;
    const auto count = static_cast<std::int64_t>(std::trunc(width / 2));
    const auto slotMs = static_cast<std::int64_t>(std::trunc(2000 / pixelsPerSecond));

    std::vector<Bar> bars;
    // A negative width would otherwise turn into a huge unsigned size here.
    bars.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    for (std::int64_t k = 0; k < count; ++k) {
        if (skipEven && k % 2 == 0) continue;
        const double start = static_cast<double>(inPointMs + slotMs * k);
        const double value =
            std::clamp(WaveformValues::average(start, start + static_cast<double>(slotMs), data), 0.0, 1.0);
        // A value of 0.5 at height 50 gives a 20 px bar with its top at 15.
        const double barHeight = std::max(value * 0.8 * height, 0.4);
        bars.push_back(Bar{2.0 * static_cast<double>(k), middle - barHeight / 2, 1.6, barHeight});
    }
    return bars;
}

}  // namespace cutloom
