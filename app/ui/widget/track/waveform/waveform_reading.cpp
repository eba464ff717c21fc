#include "ui/widget/track/waveform/waveform_reading.h"

#include <algorithm>

#include "ui/widget/track/waveform/wav_reader.h"
#include "ui/widget/track/waveform/waveform_values.h"

namespace cutloom {

void WaveformReading::run(const std::string& wavPath, const BatchSink& sink, const StopCheck& stopRequested) {
    WavReader reader(wavPath);
    reader.open();
    const WavReader::Layout layout = reader.layout();
    std::vector<double> batch;
    std::int64_t index = 0;
    for (std::int64_t frame = 0; frame < layout.frames; frame += layout.step, ++index) {
        // Polled every 256 values: a stop lands within a few milliseconds of reading.
        if (index % 256 == 0 && stopRequested && stopRequested()) break;
        const auto bytes = reader.readSamples(layout.step, frame);
        const double value = bytes ? WaveformValues::getAvgAmplitude(*bytes, reader.channels()) : 0;
        batch.push_back(std::clamp(value, 0.0, 1.0));
        if (batch.size() == kBatchValues) {
            sink(std::move(batch));
            batch = {};
        }
    }
    if (!batch.empty()) sink(std::move(batch));
    reader.close();
}

}  // namespace cutloom
