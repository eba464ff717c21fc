#pragma once

#include <cstdint>
#include <span>

#include "ui/widget/track/waveform/waveform_data.h"

namespace cutloom {

// The arithmetic of waveform values: one value from a block of samples, one bar from a stretch of values.
class WaveformValues {
  public:
    // Little-endian signed 16-bit samples taken `channels` at a time as frames (a last incomplete frame
    // counts the samples present, still divided by channels): the largest frame mean of absolute values /
    // 32768; -1/32768 without frames (the worker clamps it to 0). Channels below 1 count as 1.
    static double getAvgAmplitude(std::span<const std::uint8_t> bytes, int channels);

    // The bar value for media time [startMs, endMs) of data with n values over durationMs D: positions
    // i = trunc(start n / D) and j = trunc(end n / D), each held below n; the value at i when j <= i, else
    // the mean of the absolute values at i..j-1. 0 without values or duration.
    static double average(double startMs, double endMs, const WaveformData& data);
};

}  // namespace cutloom
