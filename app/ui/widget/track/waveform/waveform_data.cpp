/*
 * Peak lookup, a text form and a tolerant comparison for waveform data.
 */
#include "ui/widget/track/waveform/waveform_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace cutloom {

double WaveformData::peakAmplitude() const {
    // max_element answers end() for an empty range, which must not be dereferenced.
    if (samples.empty()) return 0;
    return *std::max_element(samples.begin(), samples.end());
}

std::string WaveformData::toString() const {
    // Independent of the C locale, which Qt sets from the environment.
    char peak[64];
    // to_chars writes no terminating zero, so the returned end pointer bounds the text below.
    const auto end =
        std::to_chars(peak, peak + sizeof peak, peakAmplitude(), std::chars_format::fixed, 3).ptr;
    return "WaveformData(samples: " + std::to_string(samples.size()) +
           ", sampleRate: " + std::to_string(sampleRate) + ", durationMs: " + std::to_string(durationMs) +
           ", channels: " + std::to_string(channels) + ", peak: " + std::string(peak, end) + ")";
}

// The tolerance makes this not transitive: 0 equals 0.00008 and that equals 0.00016, yet 0 does
// not equal 0.00016.
bool operator==(const WaveformData& a, const WaveformData& b) {
    if (a.sampleRate != b.sampleRate || a.durationMs != b.durationMs || a.channels != b.channels)
        return false;
    if (a.samples.size() != b.samples.size()) return false;
    for (std::size_t i = 0; i < a.samples.size(); ++i)
        if (std::abs(a.samples[i] - b.samples[i]) > 1e-4) return false;
    return true;
}

}  // namespace cutloom
