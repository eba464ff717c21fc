#pragma once

#include <cstdint>
#include <vector>

#include "ui/widget/track/waveform/waveform_data.h"

namespace cutloom {

// The bars of one slice's waveform layer, w x h px, for the media time the slice shows: one slot every 2 px
// standing for trunc(2000 / pixelsPerSecond) ms of media, a bar 1.6 px wide and v x 0.8 x h (at least 0.4) px
// high centred on the middle line; every other slot stays empty when one value spans more than 2 px. Without
// values or durations, one flat 0.4 px line along the middle.
class WaveformBars {
  public:
    struct Bar {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        friend bool operator==(const Bar&, const Bar&) = default;
    };

    static std::vector<Bar> layout(const WaveformData& data, std::int64_t inPointMs, std::int64_t durationMs,
                                   double width, double height, double pixelsPerSecond);
};

}  // namespace cutloom
