#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <deque>
#include <functional>
#include <vector>

#include "embedder/lifetime.h"
#include "embedder/task.h"

namespace cutloom {

// The waveform cache: the audio of each imported video, music or audio file converted once by the ffmpeg
// program into a mono 44,100 Hz 16-bit WAV file in the cache folder ("<data home>/Cutloom/wav"), named by the
// SHA-256 digest of the source path, so the timeline's waveform reader finds it by path alone. The resource
// model queues each import; start-up removes files untouched for more than ten days.
//
// A cache file is complete or absent: ffmpeg writes a temporary file in the cache folder, which replaces the
// cache file only when ffmpeg ended with exit code 0. A conversion that failed is not tried again for the
// same unchanged source during this run; a path asked for while its conversion runs waits for that one.
//
// GUI thread only (conversions run the program through ProcessRunner and probe through the thread's
// host-service client). The thread's instance lives as long as the thread; another one must outlive its
// conversions.
class ExtractWavSingleton {
  public:
    // A cache file is reused while its duration differs from the source's by less than this (microseconds).
    static constexpr std::int64_t kDurationTolerance = 10'000'000;
    // Files older than this many whole days are removed by checkAndDeleteOldFiles.
    static constexpr std::int64_t kMaxAgeDays = 10;

    explicit ExtractWavSingleton(QString cacheFolder);
    ExtractWavSingleton(const ExtractWavSingleton&) = delete;
    ExtractWavSingleton& operator=(const ExtractWavSingleton&) = delete;

    // The calling thread's instance, made on first use with defaultCacheFolder().
    static ExtractWavSingleton& instance();
    // "<data home>/Cutloom/wav", the folder "wav" in appDataFolder() (app_config/app_data_folder.h), computed
    // by the same rule here because this layer lies below the settings': the data home is $XDG_DATA_HOME
    // when it is an absolute path, else "$HOME/.local/share".
    static QString defaultCacheFolder();

    const QString& cacheFolder() const { return cacheFolder_; }

    // Appends the path to the queue and starts a drain of it (processQueue), which runs on by itself.
    void enqueue(const QString& sourcePath);
    // Converts the queued paths one after another, printing "File converted: " and each result. A drain
    // started while another waits works on the same queue: each queued path is taken by one of them.
    embedder::Task<void> processQueue();

    // The cache path of a usable WAV file for the source, or empty when the source is not an absolute path,
    // cannot be probed, or its conversion failed (now or before, the source unchanged since). A cache file
    // whose duration is above 0 and within kDurationTolerance of the source's is reused without converting.
    embedder::Task<QString> convertToWav(QString sourcePath);

    // The cache path of the source; creates the cache folder when it is missing (std::runtime_error when
    // that fails).
    QString getWavPath(const QString& sourcePath) const;
    // The SHA-256 digest of the path's UTF-8 bytes as 64 lower-case hexadecimal digits.
    static QString generateUniqueSequenceFromPath(const QString& sourcePath);

    // Deletes the plain files (not links, not folders) directly in the cache folder whose names end in ".wav"
    // and whose age in whole days, counted from now, is above kMaxAgeDays. The first error stops the scan
    // and is printed; nothing is raised.
    void checkAndDeleteOldFiles() const;

  private:
    // What a failed conversion is remembered by: the source as it was then.
    struct SourceStamp {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const SourceStamp&) const = default;
    };
    static SourceStamp stampOf(const QString& path);

    embedder::Task<QString> convert(QString sourcePath);
    // Runs ffmpeg into a temporary file and moves it into place on exit code 0; false on any failure, the
    // temporary file then removed.
    embedder::Task<bool> runFfmpeg(QString sourcePath, QString wavPath);

    QString cacheFolder_;
    std::deque<QString> queue_;
    // Sources whose conversion failed, with their stamp at that time.
    QHash<QString, SourceStamp> failed_;
    // Sources being converted, with the completions of callers waiting for the same path.
    QHash<QString, std::vector<std::function<void(QString)>>> inFlight_;
    embedder::Lifetime lifetime_;
};

}  // namespace cutloom
