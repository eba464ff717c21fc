/*
 * Converts media files to mono WAV files in a cache folder by running ffmpeg, and deletes cached
 * files that have grown old. enqueue() starts a drain of the queue, which hands its paths to
 * convertToWav(); that joins requests for the same path, and convert() chooses between the cached
 * file and a new ffmpeg run. The coroutines share the queue, the running conversions and the
 * failed sources without a lock, so they take a lifetime token first and test it after a wait
 * before touching a member again.
 */
#include "embeded_plugin/qt/extract_wav_singleton.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "embedder/event_loop.h"
#include "embedder/exception_text.h"
#include "embeded_plugin/embeded_plugin.h"
#include "embeded_plugin/qt/process_runner.h"

namespace cutloom {
namespace {

using embedder::Task;

// The conversion's messages go to the console, not to the host's log.
void printLine(const QString& line) {
    const QByteArray text = line.toUtf8();
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    std::fputc('\n', stdout);
    // Flushed per line, so a message shows at once even when stdout is a pipe or a file.
    std::fflush(stdout);
}

QString describe(const std::exception_ptr& error) {
    return QString::fromStdString(embedder::exceptionText(error));
}

}  // namespace

ExtractWavSingleton::ExtractWavSingleton(QString cacheFolder) : cacheFolder_(std::move(cacheFolder)) {}

ExtractWavSingleton& ExtractWavSingleton::instance() {
    // One instance per thread, each with its own queue and its own memory of failures; the cache
    // folder on disk is common to them.
    thread_local ExtractWavSingleton instance(defaultCacheFolder());
    return instance;
}

QString ExtractWavSingleton::defaultCacheFolder() {
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset, empty or relative XDG_DATA_HOME is ignored: with the home /home/u the folder is
    // then /home/u/.local/share/Cutloom/wav.
    if (!QDir::isAbsolutePath(dataHome)) dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/Cutloom/wav");
}

// Each call starts a drain of its own, so several can be under way at once, and nobody waits for
// the result.
void ExtractWavSingleton::enqueue(const QString& sourcePath) {
    queue_.push_back(sourcePath);
    std::move(processQueue()).detach();
}

Task<void> ExtractWavSingleton::processQueue() {
    const embedder::LifetimeToken alive = lifetime_.token();
    while (!queue_.empty()) {
        const QString path = queue_.front();
        // Taken off before the wait below, so another drain running meanwhile cannot pick the same
        // entry.
        queue_.pop_front();
        std::exception_ptr failure;
        QString result;
        try {
            result = co_await convertToWav(path);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            printLine(QStringLiteral("Error converting file: ") + describe(failure));
        else
            printLine(QStringLiteral("File converted: ") + result);
        // The object may have gone during the conversion; the loop condition would then read a
        // destroyed queue.
        if (!alive) co_return;
    }
}

Task<QString> ExtractWavSingleton::convertToWav(QString sourcePath) {
    const embedder::LifetimeToken alive = lifetime_.token();
    // The same path already converting: wait for that conversion instead of writing the same file twice.
    if (const auto running = inFlight_.find(sourcePath); running != inFlight_.end()) {
        co_return co_await embedder::CallbackAwaiter<QString>(
            [&](std::function<void(QString)> done) { running->push_back(std::move(done)); });
    }
    // Registered before the first wait, so a request arriving during the conversion finds the
    // entry and joins it.
    inFlight_.insert(sourcePath, {});
    const QString result = co_await convert(sourcePath);
    if (!alive) co_return result;
    // Taking the list also removes the entry, so a later request for this path starts afresh.
    // Waiters get the same result as the first caller, an empty string after a failure included.
    std::vector<std::function<void(QString)>> waiting = inFlight_.take(sourcePath);
    // The waiters resume from tasks of this thread's loop, after this call has returned its own result.
    if (const std::shared_ptr<embedder::EventLoop> loop = embedder::EventLoop::current())
        for (std::function<void(QString)>& done : waiting)
            loop->post([done = std::move(done), result] { done(result); });
    co_return result;
}

// Answers the path of a usable WAV file, or an empty string. Exceptions thrown inside are printed
// and become an empty string too, so convertToWav() goes on to clear its entry and wake the
// waiters.
Task<QString> ExtractWavSingleton::convert(QString sourcePath) {
    const embedder::LifetimeToken alive = lifetime_.token();
    std::exception_ptr failure;
    try {
        // ffmpeg reads a protocol ("concat:", "pipe:", ...) from a name that starts with one; an absolute
        // path is always a local file.
        if (!QDir::isAbsolutePath(sourcePath))
            throw std::runtime_error("not an absolute path: " + sourcePath.toStdString());
        // A source whose ffmpeg run failed is not tried again until its size or modification time
        // differs from the remembered stamp.
        if (const auto failed = failed_.constFind(sourcePath);
            failed != failed_.cend() && *failed == stampOf(sourcePath))
            throw std::runtime_error("its conversion failed before and the file has not changed since: " +
                                     sourcePath.toStdString());

        const std::optional<MediaInfo> source =
            co_await EmbededPlugin::parseMediaInfo(sourcePath.toStdString());
        if (!alive || !source) co_return QString();
        const QString wavPath = getWavPath(sourcePath);

        // The cache name depends on the path alone, so an existing file may stem from earlier
        // content at that path. It is reused only if it probes with a length above 0 that differs
        // from the source's by less than the tolerance; otherwise it is converted again and
        // replaced.
        if (QFileInfo(wavPath).isFile()) {
            const std::optional<MediaInfo> cached =
                co_await EmbededPlugin::parseMediaInfo(wavPath.toStdString());
            if (!alive) co_return QString();
            if (cached && cached->duration() > 0 &&
                std::llabs(cached->duration() - source->duration()) < kDurationTolerance)
                co_return wavPath;
        }

        const bool converted = co_await runFfmpeg(sourcePath, wavPath);
        if (!alive) co_return QString();
        if (converted) co_return wavPath;
        // Reached only when runFfmpeg() answers false. A thrown error, such as an unusable program
        // path, skips this line, so the next request tries again.
        failed_.insert(sourcePath, stampOf(sourcePath));
        co_return QString();
    } catch (...) {
        failure = std::current_exception();
    }
    printLine(QStringLiteral("Error loading cached file: ") + describe(failure));
    co_return QString();
}

// Writes to a temporary file and moves it onto wavPath only after ffmpeg has succeeded, so an
// unfinished conversion never appears under the cache name. False means the run or the move
// failed; a missing program path or an uncreatable file throws instead.
Task<bool> ExtractWavSingleton::runFfmpeg(QString sourcePath, QString wavPath) {
    const embedder::LifetimeToken alive = lifetime_.token();
    const QString program = QString::fromStdString(co_await EmbededPlugin::ffmpegPath());
    if (!alive) co_return false;
    if (!QDir::isAbsolutePath(program))
        throw std::runtime_error("the host named no absolute ffmpeg program: " + program.toStdString());

    // A unique name beside the cache file (so the rename stays in one file system), ending in ".wav" so that
    // ffmpeg writes WAV, hidden from the waveform reader, which knows only the digest name. Created empty
    // here, overwritten by ffmpeg ("-y").
    QString partPath;
    {
        // For a cache file "ab12.wav" the template is ".ab12.XXXXXX.wav", where Qt replaces the
        // X's with a unique part.
        QTemporaryFile part(cacheFolder_ + QLatin1Char('/') + QLatin1Char('.') +
                            QFileInfo(wavPath).completeBaseName() + QStringLiteral(".XXXXXX.wav"));
        // Without this the file would be deleted at the end of this block, and its reserved name
        // lost before ffmpeg writes to it.
        part.setAutoRemove(false);
        if (!part.open())
            throw std::runtime_error("cannot create a file in " + cacheFolder_.toStdString() + ": " +
                                     part.errorString().toStdString());
        partPath = part.fileName();
    }

    // One argument per item; nothing here is ever read by a shell.
    QStringList arguments;
    // 44100 samples a second, one channel, 16 bits each: 88200 bytes for each second of sound.
    arguments << QStringLiteral("-i") << sourcePath << QStringLiteral("-ar") << QStringLiteral("44100")
              << QStringLiteral("-ac") << QStringLiteral("1") << QStringLiteral("-c:a")
              << QStringLiteral("pcm_s16le") << QStringLiteral("-y") << partPath;
    // After this wait only parameters and locals are used, so the token needs no further test;
    // code added below that reads a member would need one.
    const ProcessOutcome outcome = co_await ProcessRunner::run(program, std::move(arguments));
    // The switch only reports how the process ended; succeeded() below decides whether the output
    // is kept.
    switch (outcome.end) {
        case ProcessOutcome::End::FailedToStart:
            printLine(QStringLiteral("FFmpeg did not start: ") + outcome.error);
            break;
        case ProcessOutcome::End::Crashed:
            printLine(QStringLiteral("FFmpeg crashed: ") + outcome.error);
            break;
        case ProcessOutcome::End::Exited:
            printLine(QStringLiteral("FFmpeg result exitCode:") + QString::number(outcome.exitCode) +
                      QStringLiteral(" stdout: ") + QString::fromUtf8(outcome.standardOutput));
            break;
    }
    if (outcome.succeeded()) {
        // rename(2) replaces an older cache file in one step: readers see the old file or the new one.
        std::error_code error;
        std::filesystem::rename(partPath.toStdString(), wavPath.toStdString(), error);
        if (!error) co_return true;
        printLine(QStringLiteral("Error loading cached file: cannot move ") + partPath +
                  QStringLiteral(": ") + QString::fromStdString(error.message()));
    } else if (!outcome.errorTail.isEmpty()) {
        printLine(QString::fromUtf8(outcome.errorTail).trimmed());
    }
    // Both a failed run and a failed move come here, so neither leaves its partial file behind.
    QFile::remove(partPath);
    co_return false;
}

QString ExtractWavSingleton::getWavPath(const QString& sourcePath) const {
    // mkpath also creates missing parents and succeeds when the folder exists. convert() calls
    // this before runFfmpeg(), which needs the folder for its temporary file.
    if (!QDir().mkpath(cacheFolder_))
        throw std::runtime_error("cannot create the cache folder " + cacheFolder_.toStdString());
    return cacheFolder_ + QLatin1Char('/') + generateUniqueSequenceFromPath(sourcePath) +
           QStringLiteral(".wav");
}

// The SHA-256 digest gives 64 hexadecimal characters whatever the path's length, with no slash or
// other character that a file name cannot hold.
QString ExtractWavSingleton::generateUniqueSequenceFromPath(const QString& sourcePath) {
    return QString::fromLatin1(
        QCryptographicHash::hash(sourcePath.toUtf8(), QCryptographicHash::Sha256).toHex());
}

ExtractWavSingleton::SourceStamp ExtractWavSingleton::stampOf(const QString& path) {
    const QFileInfo info(path);
    // A missing file has the default stamp, so two stamps taken while it is absent compare equal.
    if (!info.exists()) return {};
    return {info.size(), info.lastModified()};
}

// Stops at the first error and prints it, leaving the remaining entries for another call.
void ExtractWavSingleton::checkAndDeleteOldFiles() const {
    namespace fs = std::filesystem;
    const fs::path folder = cacheFolder_.toStdString();
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        printLine(QStringLiteral("Directory does not exist"));
        return;
    }
    const auto now = std::chrono::file_clock::now();
    const auto fail = [](const std::error_code& failed) {
        printLine(QStringLiteral("Error Delete cached file: ") + QString::fromStdString(failed.message()));
    };
    fs::directory_iterator entries(folder, error);
    if (error) return fail(error);
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) return fail(error);
        const fs::path& path = entries->path();
        // Links are not followed: only plain files count.
        const fs::file_status status = entries->symlink_status(error);
        if (error) return fail(error);
        // Temporary names end in ".wav" as well, so those left over from an interrupted run are
        // also removed once old enough.
        if (!fs::is_regular_file(status) || !path.native().ends_with(".wav")) continue;
        const fs::file_time_type modified = fs::last_write_time(path, error);
        if (error) return fail(error);
        // Rounded down to whole days and compared strictly: a file goes only once kMaxAgeDays + 1
        // full days have passed since its last change.
        const auto days = std::chrono::floor<std::chrono::days>(now - modified).count();
        if (days > kMaxAgeDays) {
            fs::remove(path, error);
            if (error) return fail(error);
        }
    }
    // A failed increment turns the iterator into the end iterator and so leaves the loop; its
    // error is reported here.
    if (error) fail(error);
}

}  // namespace cutloom
