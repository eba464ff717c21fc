#pragma once

#include <QObject>

#include "embedder/lifetime.h"
#include "embedder/task.h"
#include "ui/widget/track/painter/waveform_backend.h"
#include "ui/widget/track/waveform/waveform_workers.h"

namespace cutloom {

// The waveform queue's real backend: Qt timers, the cached WAV files of ExtractWavSingleton probed through
// the host's "parseMediaInfo", and one worker thread per reading (WaveformWorkers).
//
// GUI thread only. Destroying it ends the running readings: each worker sees "exit" between values and its
// handle's destructor waits for that short end.
class HostWaveformBackend : public WaveformBackend {
  public:
    HostWaveformBackend();
    ~HostWaveformBackend() override;

    void schedule(std::chrono::milliseconds delay, std::function<void()> task) override;
    Clock::time_point now() const override;
    void extract(const QString& mediaPath, const SliceMedia& media, Events events) override;
    std::optional<FileStamp> cachedWavStamp(const QString& mediaPath) const override;

  private:
    embedder::Task<void> run(QString mediaPath, SliceMedia media, Events events);

    QObject timers_;  // context of the scheduled tasks: they die with the backend
    WaveformWorkers workers_;
    embedder::Lifetime lifetime_;
};

}  // namespace cutloom
