/*
 * Walks a WAV file in fixed frame steps, turning each block into one value and passing values on
 * in batches; the position and the unfilled batch survive between step() calls.
 */
#include "ui/widget/track/waveform/waveform_reading.h"

#include <algorithm>
#include <utility>

#include "ui/widget/track/waveform/wav_reader.h"
#include "ui/widget/track/waveform/waveform_values.h"

namespace cutloom {

WaveformReading::WaveformReading(const std::string& wavPath) : reader_(std::make_unique<WavReader>(wavPath)) {
    reader_->open();
    const WavReader::Layout layout = reader_->layout();
    frames_ = layout.frames;
    step_ = layout.step;
}

// Defined here, where WavReader is complete, as unique_ptr needs that to delete it.
WaveformReading::~WaveformReading() = default;

bool WaveformReading::step(std::size_t count, const BatchSink& sink) {
    for (std::size_t read = 0; read < count && nextFrame_ < frames_; ++read, nextFrame_ += step_) {
        const auto bytes = reader_->readSamples(step_, nextFrame_);
        // A block that cannot be read still yields a 0, so later values keep their place in time.
        const double value = bytes ? WaveformValues::getAvgAmplitude(*bytes, reader_->channels()) : 0;
        batch_.push_back(std::clamp(value, 0.0, 1.0));
        if (batch_.size() == kBatchValues) sink(std::exchange(batch_, {}));
    }
    // Checked after the loop, so a count that runs out exactly at the end still flushes and
    // closes.
    if (nextFrame_ < frames_) return true;
    if (!batch_.empty()) sink(std::exchange(batch_, {}));
    reader_->close();
    return false;
}

void WaveformReading::run(const std::string& wavPath, const BatchSink& sink) {
    WaveformReading reading(wavPath);
    while (reading.step(kBatchValues, sink)) {
    }
}

}  // namespace cutloom
