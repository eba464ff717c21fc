/*
 * Decides whether a local file can be taken as a source of a given kind, and later copies it to an
 * output device. examine checks path, file type, size, name and content, and records device, inode
 * and size as the file's identity. judge runs that over a list, on a separate thread when the
 * caller has an event loop, and then has the host parse the videos and sounds that passed. copy
 * opens the path anew and goes on only if the identity still matches, so it needs the one from an
 * earlier verdict.
 */
#include "works/archive_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <lottie_json_check.h>
#include <rlottie.h>

#include "app_config/file_descriptor.h"
#include "app_config/local_file.h"
#include "app_config/local_path.h"
#include "embedder/event_loop.h"
#include "embeded_plugin/embeded_plugin.h"
#include "ui/view_model/edit_material_reader.h"
#include "ui/view_model/gif_outline.h"
#include "ui/view_model/picture_file.h"
#include "ui/view_model/sticker_scanner.h"

namespace cutloom {

namespace {

// Larger than any subtitle file a person writes.
constexpr qint64 kLargestSubtitleFile = 64LL * 1024 * 1024;
// A picture the editor reads at all (PictureFile's own bound).
constexpr qint64 kLargestPicture = 512LL * 1024 * 1024;
// A picture is decoded this small to tell that it is one: cheap for a photo of any size.
constexpr QSize kPictureProbe(64, 64);

ArchiveSource::Verdict refused(QString reason) {
    ArchiveSource::Verdict verdict;
    verdict.reason = std::move(reason);
    return verdict;
}

qint64 largestOf(ArchiveSource::Kind kind) {
    switch (kind) {
        case ArchiveSource::Kind::subtitle:
            return kLargestSubtitleFile;
        case ArchiveSource::Kind::image:
            return kLargestPicture;
        case ArchiveSource::Kind::sticker:
            return StickerScanner::kMaxFileBytes;
        case ArchiveSource::Kind::video:
        case ArchiveSource::Kind::sound:
            break;
    }
    // A medium is as long as it is: the copy still takes exactly the size seen when it was judged.
    return std::numeric_limits<qint64>::max();
}

// The file's own name against the kind: the extensions the material page imports for it, and ".gif" and
// ".json" for stickers.
bool nameFits(const QString& file, ArchiveSource::Kind kind) {
    // examine passes the path after links, so the target's name counts: a link clip.mp4 to
    // notes.txt is judged as notes.txt.
    const QString name = QFileInfo(file).fileName();
    switch (kind) {
        case ArchiveSource::Kind::video:
            return getMaterialTypeFromFilename(name) == EditMaterialType::video;
        case ArchiveSource::Kind::image:
            return getMaterialTypeFromFilename(name) == EditMaterialType::image;
        case ArchiveSource::Kind::sound:
            return getMaterialTypeFromFilename(name) == EditMaterialType::music;
        case ArchiveSource::Kind::subtitle:
            return getMaterialTypeFromFilename(name) == EditMaterialType::subtitle;
        case ArchiveSource::Kind::sticker:
            return name.endsWith(QStringLiteral(".gif"), Qt::CaseInsensitive) ||
                   name.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
    }
    return false;
}

bool isLottie(const QByteArray& bytes) {
    const std::string json = bytes.toStdString();
    if (!host::LottieJsonCheck::acceptable(json)) return false;
    // The last argument keeps rlottie from caching the model; under this one fixed key, a cached
    // model could answer for a different file. Null means that the data did not load.
    return rlottie::Animation::loadFromData(json, "archive-check", std::string(), false) != nullptr;
}

// What the content says, for the kinds that need no host: empty when it reads as the kind.
QString contentProblem(const QString& file, ArchiveSource::Kind kind) {
    switch (kind) {
        case ArchiveSource::Kind::image: {
            const PictureFile::Result read = PictureFile::read(file, kPictureProbe);
            return read.picture.isNull() ? read.error : QString();
        }
        case ArchiveSource::Kind::subtitle:
        case ArchiveSource::Kind::sticker: {
            const LocalFileRead read = readLocalFile(file, largestOf(kind));
            if (!read.bytes) return read.error;
            if (kind == ArchiveSource::Kind::subtitle)
                return ArchiveSource::isSubtitleText(*read.bytes) ? QString()
                                                                  : QStringLiteral("no subtitle file");
            // nameFits has let only two endings through for stickers, so whatever is not a GIF is
            // tried as Lottie.
            const bool gif = file.endsWith(QStringLiteral(".gif"), Qt::CaseInsensitive);
            const bool fits = gif ? GifOutline::read(*read.bytes).has_value() : isLottie(*read.bytes);
            return fits ? QString() : QStringLiteral("no sticker");
        }
        case ArchiveSource::Kind::video:
        case ArchiveSource::Kind::sound:
            // Nothing is read for these two here; judge has the host probe them afterwards.
            break;
    }
    return {};
}

// "00:00:01,000 --> 00:00:02,500", a point also taken for the comma, position hints after it.
QRegularExpression timingLine() {
    // Anchored at both ends, with hints allowed only after white space: "00:00:02,500 X1:10" may
    // end the line, "00:00:02,500X1" may not. Only the digit counts are checked, so 99 minutes
    // also match.
    return QRegularExpression(
        QStringLiteral(R"(^\s*\d{1,3}:\d{1,2}:\d{1,2}[,.]\d{1,3}\s*-->\s*\d{1,3}:\d{1,2}:\d{1,2}[,.]\d{1,3})"
                       R"((\s.*)?$)"));
}

bool isNumberLine(const QByteArray& line) {
    const QByteArray number = line.trimmed();
    // Nine digits pass, ten do not. The value itself is not used, so cues may be numbered in any
    // order.
    if (number.isEmpty() || number.size() > 9) return false;
    for (const char c : number)
        if (c < '0' || c > '9') return false;
    return true;
}

// The path the host probes for the judged file: its own, after links.
QString targetOf(const QString& path) {
    const QByteArray name = localBytesOfPath(path);
    // With a null buffer realpath allocates the result itself, hence std::free as the deleter. On
    // failure the result is empty, and examine takes the reason from errno.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(name.constData(), nullptr), &std::free);
    return real ? pathFromLocalBytes(real.get()) : QString();
}

embedder::Task<bool> probesAs(QString file, ArchiveSource::Kind kind) {
    std::optional<MediaInfo> info;
    try {
        info = co_await EmbededPlugin::parseMediaInfo(localBytesOfPath(file).toStdString());
    } catch (const std::exception&) {
        // A parse that throws counts the same as one that finds nothing: the file is not of the
        // kind.
        info.reset();
    }
    if (!info) co_return false;
    // A video needs a picture size and sound a duration: a file of 0 x 0 with a positive duration
    // passes as sound, not as video.
    if (kind == ArchiveSource::Kind::video) co_return info->width() > 0 && info->height() > 0;
    co_return info->duration() > 0;
}

}  // namespace

// Walks the lines with three states: cue waits for a number or a timing line, timing demands the
// timing line right after a number, text runs to the next blank line. The lines "1", "00:00:01,000
// --> 00:00:02,500", "Hi" and a blank one go through timing and text back to cue and count one
// cue.
bool ArchiveSource::isSubtitleText(const QByteArray& bytes) {
    QByteArray text = bytes;
    // With the UTF-8 byte order mark left in, a first line "1" would be neither a number nor a
    // timing line.
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes, NUL among them, mark binary data. Bytes from 0x80 up pass, so the text's
        // encoding stays open.
        if (byte < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f') return false;
    }
    // One expression per call: the examining threads each match with their own.
    const QRegularExpression timing = timingLine();
    const auto isTimingLine = [&timing](const QByteArray& line) {
        // Latin-1 turns each byte into one character, so the match cannot fail on decoding, and
        // the pattern's fixed parts are ASCII.
        return timing.match(QString::fromLatin1(line)).hasMatch();
    };
    enum class Expect { cue, timing, text };
    Expect expect = Expect::cue;
    int cues = 0;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        const bool blank = line.trimmed().isEmpty();
        switch (expect) {
            case Expect::cue:
                if (blank) break;
                if (isTimingLine(line)) {
                    ++cues;
                    expect = Expect::text;
                } else if (isNumberLine(line)) {
                    expect = Expect::timing;
                } else {
                    return false;
                }
                break;
            case Expect::timing:
                if (!isTimingLine(line)) return false;
                ++cues;
                expect = Expect::text;
                break;
            case Expect::text:
                // Until a blank line everything is text, even a line that looks like a number or a
                // timing.
                if (blank) expect = Expect::cue;
                break;
        }
    }
    // The last cue needs no blank line after it and may have no text, but a file that stops right
    // after a cue number is refused.
    return cues > 0 && expect != Expect::timing;
}

ArchiveSource::Verdict ArchiveSource::examine(const QString& path, Kind kind) {
    // A relative path would be looked up in the process's working folder, which says nothing of the project.
    if (!QDir::isAbsolutePath(path)) return refused(QStringLiteral("no absolute path of a local file"));
    const QByteArray name = localBytesOfPath(path);
    // A NUL would cut the name short in the C calls, which would then look up a different file.
    if (name.contains('\0')) return refused(QStringLiteral("no file name"));
    const QString file = targetOf(path);
    if (file.isEmpty()) return refused(systemError(errno));
    struct stat info {};
    if (::stat(localBytesOfPath(file).constData(), &info) != 0) return refused(systemError(errno));
    // A FIFO would hold the copy for good, a device never ends, a folder is no medium.
    if (!S_ISREG(info.st_mode)) return refused(file + QStringLiteral(" is no regular file"));
    if (info.st_size > largestOf(kind)) return refused(file + QStringLiteral(" is too large"));
    if (!nameFits(file, kind)) return refused(file + QStringLiteral(" is not named as such a file"));
    const QString problem = contentProblem(file, kind);
    if (!problem.isEmpty()) return refused(file + QStringLiteral(": ") + problem);
    Verdict verdict;
    verdict.copyable = true;
    // Taken from the stat of the resolved target; copy compares all three values.
    verdict.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::int64_t>(info.st_size)};
    return verdict;
}

embedder::Task<std::vector<ArchiveSource::Judged>> ArchiveSource::judge(std::vector<Named> sources) {
    const auto examineAll = [](const std::vector<Named>& named) {
        std::vector<Judged> judged;
        judged.reserve(named.size());
        for (const Named& source : named)
            judged.push_back({source, examine(source.path, source.kind)});
        return judged;
    };
    std::vector<Judged> judged;
    const std::shared_ptr<embedder::EventLoop> loop = embedder::EventLoop::current();
    // Without a loop on this thread a result could not be posted back, so the files are examined
    // right here.
    if (!loop) {
        judged = examineAll(sources);
    } else {
        // Pictures decode and files are read on a thread of their own, so the window stays responsive.
        // Examining thread -> calling thread: the verdicts travel as a posted task.
        embedder::CallbackAwaiter<std::vector<Judged>> examined(
            [sources = std::move(sources), loop, examineAll](std::function<void(std::vector<Judged>)> done) {
                // The thread has its own copy of the sources and a share in the loop, so both
                // outlive this lambda's call.
                std::thread([sources, loop, examineAll, done = std::move(done)] {
                    std::vector<Judged> result = examineAll(sources);
                    loop->post([done, result = std::move(result)] { done(result); });
                }).detach();
            });
        judged = co_await examined;
    }
    for (Judged& entry : judged) {
        const Kind kind = entry.source.kind;
        // Entries already refused keep their first reason. The remaining media are probed one
        // after another, in list order.
        if (!entry.verdict.copyable || (kind != Kind::video && kind != Kind::sound)) continue;
        const QString file = targetOf(entry.source.path);
        const bool media = co_await probesAs(file, kind);
        if (media) continue;
        // Replaces the whole verdict, so the identity recorded by examine goes with it.
        entry.verdict = refused(file + QStringLiteral(" does not read as ") +
                                (kind == Kind::video ? QStringLiteral("a video") : QStringLiteral("sound")));
    }
    co_return judged;
}

// Writes exactly the judged number of bytes, or fails with a reason where the caller gave a place
// for one. After a failure out may already hold earlier chunks, which the caller has to discard.
bool ArchiveSource::copy(const QString& path, const Identity& identity, QIODevice& out, QString* reason) {
    const auto fail = [reason](QString why) {
        if (reason != nullptr) *reason = std::move(why);
        return false;
    };
    const QByteArray name = localBytesOfPath(path);
    if (!QDir::isAbsolutePath(path) || name.contains('\0'))
        return fail(QStringLiteral("no absolute file name"));
    // O_NONBLOCK keeps the open from waiting for a writer if the path has become a FIFO; the type
    // is checked below.
    const FileDescriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const int fd = file.get();
    if (fd < 0) return fail(systemError(errno));
    struct stat info {};
    // Asks the open descriptor, not the path, so the answer is about the very file read below even
    // if the path changes meanwhile.
    if (::fstat(fd, &info) != 0) return fail(systemError(errno));
    const Identity now{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                       static_cast<std::int64_t>(info.st_size)};
    if (!S_ISREG(info.st_mode) || now != identity) return fail(QStringLiteral("changed since it was judged"));
    char chunk[256 * 1024];
    std::int64_t left = identity.size;
    while (left > 0) {
        // A file of 600 KiB is read in steps of up to 256, 256 and 88 KiB. Bytes appended since
        // the judging are left out, and a size of 0 skips the loop.
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof chunk));
        const ssize_t got = ::read(fd, chunk, want);
        // An interrupted read has taken nothing, so it is repeated; this has to come before the
        // general error check.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(systemError(errno));
        if (got == 0) return fail(QStringLiteral("shorter than when it was judged"));
        // A partial write counts as a failure, since the rest of the chunk is not offered again.
        if (out.write(chunk, got) != got) return fail(out.errorString());
        left -= got;
    }
    return true;
}

}  // namespace cutloom
