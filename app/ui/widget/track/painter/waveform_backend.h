#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "ui/widget/track/logic/slice_facts.h"
#include "ui/widget/track/waveform/wav_reader.h"

namespace cutloom {

// What the waveform queue needs of the world: a GUI-thread timer and clock, the reading of one media's
// values, and the state of the media's cached WAV file. HostWaveformBackend is the real one; the queue's
// tests drive a fake clock and fake readings through it.
class WaveformBackend {
  public:
    using Clock = std::chrono::steady_clock;

    // The cached WAV file as it was: a failed path is tried again only once this changed (it appeared, or was
    // rewritten).
    struct FileStamp {
        qint64 size = -1;
        QDateTime modified;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };

    // The news of one reading, delivered on the GUI thread in this order: header (at most once), values (any
    // number of batches), finished (exactly once; an error text, or none when the file was read to its end).
    struct Events {
        std::function<void(const WavReader::Layout& layout, int sampleRate, int channels)> header;
        std::function<void(std::vector<double> batch)> values;
        std::function<void(std::optional<QString> error)> finished;
    };

    virtual ~WaveformBackend() = default;

    // Runs task on the GUI thread after delay (not within this call).
    virtual void schedule(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    virtual Clock::time_point now() const = 0;
    // Starts reading the values of the media (from its cached WAV file when the host can probe one, else from
    // the media file itself); the news comes through events.
    virtual void extract(const QString& mediaPath, const SliceMedia& media, Events events) = 0;
    // The media's cached WAV file; none while it does not exist.
    virtual std::optional<FileStamp> cachedWavStamp(const QString& mediaPath) const = 0;
};

}  // namespace cutloom
