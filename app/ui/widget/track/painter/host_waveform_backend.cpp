/*
 * Turns one media file into waveform events: extract starts a detached coroutine, run, which picks
 * the file to read, reports its WAV header and then starts a worker that delivers the values. The
 * cached WAV is read when its probe gives a usable duration, otherwise the media path itself. The
 * header event comes before the worker starts, and a failure to read the header or start the
 * worker is reported as text through finished.
 */
#include "ui/widget/track/painter/host_waveform_backend.h"

#include <QFileInfo>
#include <QTimer>

#include <cstdlib>
#include <exception>

#include "embedder/exception_text.h"
#include "embeded_plugin/embeded_plugin.h"
#include "embeded_plugin/qt/extract_wav_singleton.h"
#include "ui/widget/track/painter/track_console.h"

namespace cutloom {
namespace {

using embedder::Task;

QString describe(const std::exception_ptr& error) {
    return QString::fromStdString(embedder::exceptionText(error));
}

}  // namespace

HostWaveformBackend::HostWaveformBackend() = default;

HostWaveformBackend::~HostWaveformBackend() = default;

void HostWaveformBackend::schedule(std::chrono::milliseconds delay, std::function<void()> task) {
    QTimer::singleShot(delay, &timers_, std::move(task));
}

WaveformBackend::Clock::time_point HostWaveformBackend::now() const {
    return Clock::now();
}

std::optional<WaveformBackend::FileStamp> HostWaveformBackend::cachedWavStamp(
    const QString& mediaPath) const {
    try {
        const QFileInfo info(ExtractWavSingleton::instance().getWavPath(mediaPath));
        if (!info.exists()) return std::nullopt;
        return FileStamp{info.size(), info.lastModified()};
    } catch (const std::exception&) {
        return std::nullopt;  // no cache folder: no cached file either
    }
}

void HostWaveformBackend::extract(const QString& mediaPath, const SliceMedia& media, Events events) {
    std::move(run(mediaPath, media, std::move(events))).detach();
}

Task<void> HostWaveformBackend::run(QString mediaPath, SliceMedia media, Events events) {
    // Taken before the first co_await: the backend may be destroyed while the probe runs, and the
    // token, kept in the coroutine's frame, tells that without touching this.
    const embedder::LifetimeToken alive = lifetime_.token();
    QString source = mediaPath;
    std::exception_ptr probeError;
    try {
        const QString wavPath = ExtractWavSingleton::instance().getWavPath(mediaPath);
        const std::optional<MediaInfo> probe = co_await EmbededPlugin::parseMediaInfo(wavPath.toStdString());
        if (!alive) co_return;
        // No probe result or a duration below 1, such as 0, leaves source at mediaPath; the
        // difference from media.durationUs is only logged and does not affect the choice.
        if (probe && probe->duration() >= 1) {
            trackConsoleLine(QStringLiteral("WaveformState parse: ") + wavPath + QStringLiteral(" --") +
                             QString::number(std::llabs(probe->duration() - media.durationUs)));
            source = wavPath;
        }
    } catch (...) {
        probeError = std::current_exception();
    }
    // Needed again because an exception from the probe skips the check inside the try; workers_
    // must not be touched once the backend is gone.
    if (!alive) co_return;
    if (probeError) trackConsoleLine(QStringLiteral("WaveformState getWavPath err: ") + describe(probeError));

    trackConsoleLine(QStringLiteral("WaveformState loadAudio: ") + mediaPath + QStringLiteral(" loading"));
    trackConsoleLine(QStringLiteral("WaveformState generateTrueWaveform: ") + mediaPath);
    try {
        // The GUI thread reads the header once; the worker opens the file again on its own.
        WavReader reader(source.toStdString());
        reader.open();
        const WavReader::Layout layout = reader.layout();
        reader.close();
        events.header(layout, reader.sampleRate(), reader.channels());
    } catch (...) {
        events.finished(describe(std::current_exception()));
        co_return;
    }
    WaveformWorkers::Handlers handlers;
    handlers.values = events.values;
    handlers.finished = [finished = events.finished](std::optional<std::string> error) {
        finished(error ? std::optional<QString>(QString::fromStdString(*error)) : std::nullopt);
    };
    // events.finished was copied, not moved, into the handler above, so it can still report a
    // failed start here.
    if (!workers_.start(source.toStdString(), std::move(handlers)))
        events.finished(QStringLiteral("the waveform reader did not start"));
}

}  // namespace cutloom
