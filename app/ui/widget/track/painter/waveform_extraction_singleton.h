#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QHash>
#include <QString>

#include "embedder/lifetime.h"
#include "ui/widget/track/logic/slice_facts.h"
#include "ui/widget/track/painter/waveform_backend.h"
#include "ui/widget/track/waveform/waveform_data.h"

namespace cutloom {

class WaveformExtractListener;

// The waveforms of the media on the timeline: one WaveformData per media path, provisional zeros at the first
// attempt and complete once the whole file was read. A queue picks the media the canvas lists, one per run,
// and starts each reading 200 ms after its pick, at most four at a time, none while waveforms are switched
// off. Waiting listeners hear of values at most every 100 ms while they arrive, and once at the end.
//
// A path that yields no values (no audio yet in the cache, an unreadable file) is remembered with the state
// of its cached WAV file and skipped, so it never holds a slot that later paths need; it is tried again only
// once that file appeared or changed.
//
// GUI thread only; the readings' worker threads reach it only through the backend's events.
class WaveformExtractionSingleton {
  public:
    static constexpr int kMaxExtractions = 4;
    static constexpr std::chrono::milliseconds kStartDelay{200};
    static constexpr std::chrono::milliseconds kNotifyInterval{100};

    explicit WaveformExtractionSingleton(std::unique_ptr<WaveformBackend> backend);
    ~WaveformExtractionSingleton();
    WaveformExtractionSingleton(const WaveformExtractionSingleton&) = delete;
    WaveformExtractionSingleton& operator=(const WaveformExtractionSingleton&) = delete;

    // The process's instance on the host's services, made at first use.
    static WaveformExtractionSingleton& instance();
    // Destroys the instance and with it the running readings (their threads end promptly); for the App's
    // shutdown, before main returns.
    static void releaseInstance();

    // At every layout of the canvas: the waveform switch and the media of the video and audio slices shown,
    // in the canvas's order; runs the queue.
    void loadWaveforms(bool shown, std::vector<std::pair<QString, SliceMedia>> wanted);
    // Runs the queue when the switch changed.
    void setShowwWaveform(bool shown);
    bool showWaveform() const { return showWaveform_; }

    void addListener(WaveformExtractListener* listener);
    void removeListener(WaveformExtractListener* listener);

    // The data for the path, provisional or complete; null when nothing was tried yet. Complete data never
    // changes; provisional data is filled in place as values arrive (the waiting listeners are told).
    std::shared_ptr<const WaveformData> waveform(const QString& mediaPath) const;
    bool hasComplete(const QString& mediaPath) const;
    // Forgets every waveform and remembered failure (the editor window went away).
    void clear();

  private:
    struct Reading;

    void processQueue();
    void extractFromData(const QString& mediaPath, const SliceMedia& media);
    void onHeader(const std::shared_ptr<Reading>& reading, const WavReader::Layout& layout, int sampleRate,
                  int channels);
    void onValues(const std::shared_ptr<Reading>& reading, std::vector<double> batch);
    void onFinished(const std::shared_ptr<Reading>& reading, const std::optional<QString>& error);
    void endExtraction(const QString& mediaPath);
    void notify(const QString& mediaPath);
    bool isSkippedFailure(const QString& mediaPath) const;

    std::unique_ptr<WaveformBackend> backend_;
    QHash<QString, std::shared_ptr<WaveformData>> waveforms_;
    std::vector<std::pair<QString, SliceMedia>> wantedFiles_;
    std::vector<WaveformExtractListener*> listeners_;
    std::vector<QString> extracting_;
    // Paths that yielded nothing, with their cached WAV file's stamp at that time.
    QHash<QString, std::optional<WaveformBackend::FileStamp>> failed_;
    bool showWaveform_ = true;
    embedder::Lifetime lifetime_;
};

}  // namespace cutloom
