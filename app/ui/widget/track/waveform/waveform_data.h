#pragma once

#include <string>
#include <vector>

namespace cutloom {

// The loudness of one media file: 25 values per second of audio, each the peak of the absolute sample values
// in its 40 ms scaled to 0..1. Provisional data (zeros sized from the media's duration) stands in until the
// whole file was read; then the data is complete and never read again. Plain value; Qt-free.
struct WaveformData {
    std::vector<double> samples;
    int sampleRate = 44100;
    int durationMs = 0;
    int channels = 1;
    bool isComplete = false;

    // The largest value; 0 without values.
    double peakAmplitude() const;
    // "WaveformData(samples: N, sampleRate: R, durationMs: D, channels: C, peak: P)" with P to three
    // decimals.
    std::string toString() const;

    // Equal format fields and values that differ by at most 1e-4 each (completeness is not compared).
    friend bool operator==(const WaveformData& a, const WaveformData& b);
};

}  // namespace cutloom
