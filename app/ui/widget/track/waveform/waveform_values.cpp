/*
 * Reduces samples to one loudness value per block, and those values to one level per bar. The
 * first runs while a file is read, the second while bars are laid out.
 */
#include "ui/widget/track/waveform/waveform_values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace cutloom {

double WaveformValues::getAvgAmplitude(std::span<const std::uint8_t> bytes, int channels) {
    channels = std::max(channels, 1);
    const std::size_t samples = bytes.size() / 2;
    double peak = -1;
    for (std::size_t first = 0; first < samples; first += static_cast<std::size_t>(channels)) {
        const std::size_t last = std::min(samples, first + static_cast<std::size_t>(channels));
        double sum = 0;
        for (std::size_t s = first; s < last; ++s) {
            // The cast restores the sign: bytes 00 80 become -32768, whose absolute value fits an
            // int and scales to 1.0.
            const auto value = static_cast<std::int16_t>(bytes[2 * s] | bytes[2 * s + 1] << 8);
            sum += std::abs(static_cast<int>(value));
        }
        // A stereo frame of 16384 and -8192 has the mean 12288, which gives 0.375.
        peak = std::max(peak, sum / channels);
    }
    return peak / 32768.0;
}

double WaveformValues::average(double startMs, double endMs, const WaveformData& data) {
    const auto n = static_cast<std::int64_t>(data.samples.size());
    if (n == 0 || data.durationMs <= 0) return 0;
    const auto position = [&](double ms) {
        return std::min(static_cast<std::int64_t>(std::trunc(ms * static_cast<double>(n) / data.durationMs)),
                        n - 1);
    };
    // With 250 values over 10000 ms, 400 to 480 ms gives i = 10 and j = 12: the mean of values 10
    // and 11.
    const std::int64_t i = position(startMs);
    const std::int64_t j = position(endMs);
    if (j <= i) return data.samples[static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, n - 1))];
    double sum = 0;
    std::int64_t used = 0;
    for (std::int64_t k = std::max<std::int64_t>(i, 0); k < j; ++k) {
        sum += std::abs(data.samples[static_cast<std::size_t>(k)]);
        ++used;
    }
    // A range wholly before the first value adds nothing; dividing by at least 1 makes it 0.
    return sum / static_cast<double>(std::max<std::int64_t>(used, 1));
}

}  // namespace cutloom
