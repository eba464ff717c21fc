/*
 * Reads waveforms for the wanted media and shares them by path. processQueue picks a path and
 * reserves a slot in extracting_; after the start delay extractFromData puts zeros into waveforms_
 * and starts the backend. Its events fill those zeros in place (onHeader, onValues), then
 * onFinished swaps in a complete object or records a failure. endExtraction frees the slot and
 * runs the queue again, so the work goes on without another layout.
 */
#include "ui/widget/track/painter/waveform_extraction_singleton.h"

#include <algorithm>
#include <cmath>

#include "ui/widget/track/painter/host_waveform_backend.h"
#include "ui/widget/track/painter/track_console.h"
#include "ui/widget/track/painter/waveform_extract_listener.h"

namespace cutloom {
namespace {

// Holds the instance by pointer so that releaseInstance can destroy it before static destruction;
// a later instance() call would make a new one.
std::unique_ptr<WaveformExtractionSingleton>& instanceSlot() {
    static std::unique_ptr<WaveformExtractionSingleton> slot;
    return slot;
}

}  // namespace

// One reading of one media path, from its start to its end on the GUI thread.
struct WaveformExtractionSingleton::Reading {
    QString mediaPath;
    // Every value read so far, kept apart from the provisional samples, whose length is only an
    // estimate; it becomes the complete data.
    std::vector<double> collected;
    int sampleRate = 0;
    int channels = 0;
    int durationMs = 0;
    WaveformBackend::Clock::time_point lastNotice;
};

WaveformExtractionSingleton::WaveformExtractionSingleton(std::unique_ptr<WaveformBackend> backend)
    : backend_(std::move(backend)) {}

WaveformExtractionSingleton::~WaveformExtractionSingleton() = default;

WaveformExtractionSingleton& WaveformExtractionSingleton::instance() {
    auto& slot = instanceSlot();
    if (!slot) slot = std::make_unique<WaveformExtractionSingleton>(std::make_unique<HostWaveformBackend>());
    return *slot;
}

void WaveformExtractionSingleton::releaseInstance() {
    instanceSlot().reset();
}

void WaveformExtractionSingleton::loadWaveforms(bool shown,
                                                std::vector<std::pair<QString, SliceMedia>> wanted) {
    showWaveform_ = shown;
    wantedFiles_ = std::move(wanted);
    processQueue();
}

// Switching off only stops new picks; readings already scheduled or running go on to their end.
void WaveformExtractionSingleton::setShowwWaveform(bool shown) {
    if (shown == showWaveform_) return;
    showWaveform_ = shown;
    processQueue();
}

void WaveformExtractionSingleton::addListener(WaveformExtractListener* listener) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void WaveformExtractionSingleton::removeListener(WaveformExtractListener* listener) {
    std::erase(listeners_, listener);
}

std::shared_ptr<const WaveformData> WaveformExtractionSingleton::waveform(const QString& mediaPath) const {
    return waveforms_.value(mediaPath);
}

bool WaveformExtractionSingleton::hasComplete(const QString& mediaPath) const {
    const auto found = waveforms_.constFind(mediaPath);
    const WaveformData* data = found == waveforms_.constEnd() ? nullptr : found.value().get();
    return data && data->isComplete;
}

// Leaves extracting_ alone, so a reading in progress keeps its slot and still stores its complete
// data when it ends.
void WaveformExtractionSingleton::clear() {
    waveforms_.clear();
    failed_.clear();
}

// A path stays skipped while its cached file is missing or has the stamp recorded at the failure.
// If it failed without a file and one has appeared since, the stamps differ and it is tried again.
bool WaveformExtractionSingleton::isSkippedFailure(const QString& mediaPath) const {
    const auto found = failed_.constFind(mediaPath);
    if (found == failed_.constEnd()) return false;
    const std::optional<WaveformBackend::FileStamp> now = backend_->cachedWavStamp(mediaPath);
    return !now || now == found.value();
}

void WaveformExtractionSingleton::processQueue() {
    // The line is printed for both reasons; "true" in it means that all slots are taken.
    if (!showWaveform_ || static_cast<int>(extracting_.size()) >= kMaxExtractions) {
        trackConsoleLine(QStringLiteral("WaveformState processQueue showWaveform: ") +
                         (showWaveform_ ? QStringLiteral("true") : QStringLiteral("false")));
        return;
    }
    for (const auto& [path, media] : wantedFiles_) {
        if (std::find(extracting_.begin(), extracting_.end(), path) != extracting_.end()) continue;
        if (hasComplete(path) || isSkippedFailure(path)) continue;
        // The slot is taken at the pick, not at the start of the reading, so runs during the delay
        // neither pick this path again nor exceed the limit.
        extracting_.push_back(path);
        trackConsoleLine(QStringLiteral("WaveformState processQueue audioPath: ") + path);
        // Path and media are copied into the task because loadWaveforms may replace wantedFiles_
        // during the delay.
        backend_->schedule(kStartDelay, lifetime_.guard([this, path = path, media = media] {
            extractFromData(path, media);
        }));
        return;
    }
}

void WaveformExtractionSingleton::extractFromData(const QString& mediaPath, const SliceMedia& media) {
    trackConsoleLine(QStringLiteral("WaveformState extractWaveformData audioPath: ") + mediaPath);
    if (!waveforms_.contains(mediaPath)) {
        trackConsoleLine(QStringLiteral("WaveformState tempCache: ") + mediaPath);
        auto provisional = std::make_shared<WaveformData>();
        // A duration under one millisecond counts as 30 seconds. The placeholder has 25 values per
        // second: 2500 ms gives 62.5, rounded to 63, and the 30000 ms default gives 750.
        provisional->durationMs =
            media.durationUs / 1000 >= 1 ? static_cast<int>(media.durationUs / 1000) : 30000;
        provisional->samples.assign(
            static_cast<std::size_t>(std::llround(provisional->durationMs * 25 / 1000.0)), 0);
        waveforms_.insert(mediaPath, std::move(provisional));
    }
    // Data that is already complete needs no reading, but the slot must still be given back.
    if (hasComplete(mediaPath)) {
        endExtraction(mediaPath);
        return;
    }
    // Shared by the three event handlers, which keep it alive for as long as the backend holds
    // them.
    auto reading = std::make_shared<Reading>();
    reading->mediaPath = mediaPath;
    reading->lastNotice = backend_->now();
    WaveformBackend::Events events;
    events.header = lifetime_.guard([this, reading](const WavReader::Layout& layout, int rate, int channels) {
        onHeader(reading, layout, rate, channels);
    });
    events.values =
        lifetime_.guard([this, reading](std::vector<double> batch) { onValues(reading, std::move(batch)); });
    events.finished =
        lifetime_.guard([this, reading](const std::optional<QString>& error) { onFinished(reading, error); });
    backend_->extract(mediaPath, media, std::move(events));
}

void WaveformExtractionSingleton::onHeader(const std::shared_ptr<Reading>& reading,
                                           const WavReader::Layout& layout, int sampleRate, int channels) {
    reading->sampleRate = sampleRate;
    reading->channels = channels;
    reading->durationMs = static_cast<int>(layout.durationMs);
    const std::shared_ptr<WaveformData> provisional = waveforms_.value(reading->mediaPath);
    // clear() may have dropped the entry meanwhile; the reading has its own rate, channels and
    // duration for onFinished.
    if (!provisional || provisional->isComplete) return;
    // One value per step frames: 480000 frames at a step of 1920 make 250. Only a different length
    // replaces the zeros, so a right estimate is left as it is.
    const auto expected = static_cast<std::size_t>(
        std::llround(static_cast<double>(layout.frames) / static_cast<double>(layout.step)));
    if (expected != provisional->samples.size()) {
        provisional->sampleRate = sampleRate;
        provisional->channels = channels;
        provisional->durationMs = reading->durationMs;
        provisional->samples.assign(expected, 0);
    }
}

void WaveformExtractionSingleton::onValues(const std::shared_ptr<Reading>& reading,
                                           std::vector<double> batch) {
    // Position of this batch in the whole series. With 100 values collected, a batch of 50 goes to
    // 100 through 149; if the provisional data holds 120, the first 20 are shown and the rest stay
    // in collected.
    const std::size_t first = reading->collected.size();
    reading->collected.insert(reading->collected.end(), batch.begin(), batch.end());
    const std::shared_ptr<WaveformData> data = waveforms_.value(reading->mediaPath);
    if (data && !data->isComplete) {
        auto& provisional = data->samples;
        for (std::size_t i = 0; i < batch.size() && first + i < provisional.size(); ++i)
            provisional[first + i] = batch[i];
    }
    const auto now = backend_->now();
    // lastNotice starts at the beginning of the reading, so values arriving within the first 100
    // ms are stored without a notice.
    if (now - reading->lastNotice > kNotifyInterval) {
        reading->lastNotice = now;
        notify(reading->mediaPath);
    }
}

void WaveformExtractionSingleton::onFinished(const std::shared_ptr<Reading>& reading,
                                             const std::optional<QString>& error) {
    const QString& path = reading->mediaPath;
    // After an error the values collected so far are not promoted to complete data, so the path
    // counts as failed below.
    if (error) {
        trackConsoleLine(QStringLiteral("WaveformState loadAudio err: ") + *error);
    } else if (!reading->collected.empty()) {
        // A new object: painters holding the provisional one keep it until they are told.
        auto complete = std::make_shared<WaveformData>();
        complete->samples = std::move(reading->collected);
        complete->sampleRate = reading->sampleRate;
        complete->durationMs = reading->durationMs;
        complete->channels = reading->channels;
        complete->isComplete = true;
        // Stored before notify, so that listeners asking for the waveform get the complete object.
        waveforms_.insert(path, std::move(complete));
        failed_.remove(path);
        notify(path);
        trackConsoleLine(QStringLiteral("WaveformState loadAudio: ") + path + QStringLiteral(" end"));
    }
    // Also covers a reading that ended without error but gave no values. It must come before
    // endExtraction, whose queue run would otherwise pick the same path again at once.
    if (!hasComplete(path)) failed_.insert(path, backend_->cachedWavStamp(path));
    endExtraction(path);
}

void WaveformExtractionSingleton::endExtraction(const QString& mediaPath) {
    std::erase(extracting_, mediaPath);
    processQueue();
}

void WaveformExtractionSingleton::notify(const QString& mediaPath) {
    // A listener may leave (or others arrive) while it is told; tell the ones registered now that remain.
    const std::vector<WaveformExtractListener*> snapshot = listeners_;
    for (WaveformExtractListener* listener : snapshot) {
        // Looks the pointer up before using it, since a listener that left during an earlier call
        // may already be destroyed.
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
        if (!listener->isDisposed() && listener->audioPath() == mediaPath) listener->onWaveformChanged();
    }
}

}  // namespace cutloom
