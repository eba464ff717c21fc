#pragma once

#include <QString>

namespace cutloom {

// A party waiting for the values of one media path (a slice's waveform state manager); GUI thread.
class WaveformExtractListener {
  public:
    virtual ~WaveformExtractListener() = default;
    // The media path it waits for; empty before it asked.
    virtual QString audioPath() const = 0;
    virtual bool isDisposed() const = 0;
    // New values arrived for its path (a batch, or the complete data).
    virtual void onWaveformChanged() = 0;
};

}  // namespace cutloom
