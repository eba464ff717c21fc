#pragma once

#include <functional>
#include <string>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace cutloom {

// The files the editor writes beside the user's files (projects, auto-save copies, the settings file, an
// archive's copies of the media, the dialogs' write probe) are made so that nothing of its own stays behind
// when it is killed at any instant, and the file it replaces holds its old content or the whole new one.
//
// The data goes into an unnamed file of the target's folder (O_TMPFILE: the kernel frees it when the process
// dies) and is flushed to disk before it gets a name. A name it needs for a moment (a replacement is linked
// to a short temporary name, then renamed over its target; the probe is linked, seen and removed) or for
// longer (a file system without unnamed files) is ".cutloom-<pid>-<8 letters>.<save|copy|probe>", and is
// recorded (embedder::LeftoverRecord) while it exists, so that the next start removes what a killed editor
// left: sweepLeftovers(). A temporary name is short whatever the target's, so any name the file system takes
// for the target works. Every call is synchronous and may run on any thread.
class AtomicFile {
  public:
    static constexpr const char* kLeftoverKind = "file-temporary";

    struct Result {
        bool ok = true;
        QString error;  // why not, for the user's message
        explicit operator bool() const { return ok; }
    };

    // How a target that is a symbolic link is replaced: its target is written (the link stays), or the link
    // itself is replaced by the new file (the file it named stays as it was).
    enum class Links { WriteThrough, ReplaceLink };

    // Replaces the file at path with bytes, whole or not at all: the old file stays untouched on any
    // failure (missing folder, no permission, full disk). An existing file keeps its permission bits; a new
    // one gets 0666 less the umask.
    static Result replace(const QString& path, const QByteArray& bytes, Links links = Links::WriteThrough);

    // Copies the regular file source to destination, a name that must not exist: an existing file there is
    // never replaced (the copy fails). Either the whole copy appears under destination or nothing does.
    static Result copyNew(const QString& source, const QString& destination);
    // As copyNew, with the bytes written by fill into the file being made: false (with the reason) from fill
    // leaves nothing under destination.
    using Fill = std::function<bool(QFile& out, QString* reason)>;
    static Result writeNew(const QString& destination, const Fill& fill);

    // Whether a new file can be made in the folder now: a file holding "test" is made, given a name there,
    // found under it and removed (permission bits, read-only mounts, immutable folders and full disks all
    // answer false). No existing file is ever opened, written or removed.
    static bool probeFolder(const QString& folder);

    // At start: removes the temporary names of editors that were killed (their records say which; a
    // recorded path whose name is not one of ours is left alone). Answers how many files went.
    static int sweepLeftovers();

    // Whether a file name is one of the temporary names above.
    static bool isTemporaryName(const std::string& name);
};

}  // namespace cutloom
