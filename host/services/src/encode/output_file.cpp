/*
 * Writes an export into a hidden temporary file beside its target and moves it onto the target
 * only when it is complete. Encoders attach streams, the last expected one starts the file, and
 * packets then flow through the muxer. Closing asks the streams that are still open to end;
 * whichever call finds all of them ended hands one finishing task to the finisher, which writes
 * the trailer, syncs and moves the file. The mutex guards the state shared by these threads,
 * except that the format context belongs to the finishing task alone once that is made. A leftover
 * record lets a later start remove what a killed process left behind.
 */
#include "encode/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "encode/av_error_text.h"
#include "host/console_line.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace host {

namespace {

const char* muxerName(Container container) {
    switch (container) {
        case Container::Mp4:
            return "mp4";
        case Container::QuickTime:
            return "mov";
        case Container::M4a:
            return "ipod";  // FFmpeg's M4A muxer
    }
    return "mp4";
}

std::string systemError(int error) {
    return std::strerror(error);
}

// removeLeftovers repeats this prefix in its sscanf pattern; the two must change together.
constexpr char kTemporaryPrefix[] = ".cutloom-";
constexpr char kTemporarySuffix[] = ".part";
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 8;

// A new, empty, hidden file beside the target, named ".cutloom-<pid>-<8 letters>.part" whatever the target's
// name (a name the file system takes for the target may be too long for anything built from it), made
// exclusively so no other file is ever reused, and recorded into *record before it exists, so a kill right
// after leaves a file the next start finds. Empty path and the reason on failure.
std::filesystem::path makeTemporary(const std::filesystem::path& target, embedder::LeftoverRecord* record,
                                    std::string* error) {
    std::filesystem::path folder = target.parent_path();
    // A bare "clip.mp4" has no parent path. The temporary must be in the target's own folder,
    // because a rename cannot cross file systems.
    if (folder.empty()) folder = ".";
    std::random_device seed;
    std::mt19937 random(seed());
    // sizeof counts the closing zero: 37 - 2 = 35 is the last index of the 36 characters.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "literal" + std::string&&.
        std::string name(kTemporaryPrefix);
        name.append(std::to_string(::getpid())).append("-");
        for (std::size_t i = 0; i < kRandomLetters; ++i)
            name += kLetters[pick(random)];
        const std::filesystem::path candidate = folder / (name + kTemporarySuffix);
        // Absolute, because the process that sweeps leftovers may run in another working
        // directory.
        embedder::LeftoverRecord recorded(OutputFile::kLeftoverKind,
                                          {std::filesystem::absolute(candidate).string()});
        // O_EXCL makes an existing name fail with EEXIST, which leads to another attempt. The
        // umask narrows 0666, so the finished export, which is this same file, gets the user's
        // usual permissions.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            *record = std::move(recorded);
            return candidate;
        }
        // Any other error, such as a missing folder or no permission, would meet the next name
        // too, so trying on is pointless.
        if (errno != EEXIST) {
            *error = "cannot create a file in " + folder.string() + ": " + systemError(errno);
            return {};
        }
    }
    *error = "cannot find a free temporary name in " + folder.string();
    return {};
}

// Moves the finished file onto its target; with Replace::never a file already there stays and the move
// fails (EEXIST). Where the file system cannot rename without replacing, a second name and the removal of
// the first do the same.
bool moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to, Replace replace) {
    if (replace == Replace::allowed) return std::rename(from.c_str(), to.c_str()) == 0;
    // A target that exists fails here with EEXIST, which is passed on in errno for writeOut to
    // report.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two mean that the flag or the call is not supported; other errors are real failures.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // link refuses an existing name with EEXIST, so it keeps the no-replace rule that a check
    // followed by a plain rename could break in between.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// Closes the output and frees the context. The I/O context goes first, since avformat_free_context
// does not close it; avio_closep accepts one that is already closed and null, so this also works
// after writeOut has closed it.
void freeFormat(AVFormatContext* format) {
    if (format == nullptr) return;
    avio_closep(&format->pb);
    avformat_free_context(format);
}

// Flushes the finished file to the disk, so a failure to store it (a full disk, a lost network share) is
// reported now instead of after the user was told the export succeeded.
bool syncFile(const std::filesystem::path& path, std::string* error) {
    // fsync stores the file's data whichever descriptor wrote it, so a fresh one will do, provided
    // FFmpeg has closed its own and emptied its buffers before.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *error = "cannot store the file: " + systemError(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    // close can report a delayed write error, on a network file system for instance, so its result
    // counts as well.
    if (::close(fd) != 0) {
        *error = "cannot store the file: " + systemError(errno);
        return false;
    }
    return true;
}

}  // namespace

// Tells whether a name has exactly the form makeTemporary gives it for this pid. For pid 1234 that
// is 9 + 5 + 8 + 5 = 27 characters: prefix, "1234-", letters, suffix. The length is checked first,
// which keeps the later positions in range.
bool OutputFile::isTemporaryName(const std::string& name, long pid) {
    std::string prefix(kTemporaryPrefix);
    prefix.append(std::to_string(pid)).append("-");
    const std::string suffix = kTemporarySuffix;
    if (name.size() != prefix.size() + kRandomLetters + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    const std::string letters = name.substr(prefix.size(), kRandomLetters);
    return letters.find_first_not_of(kLetters) == std::string::npos;
}

void OutputFile::removeLeftovers() {
    embedder::LeftoverRecord::sweep(kLeftoverKind, [](const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            // Only a regular file of our own name: the record never makes us remove anything else.
            const std::string name = std::filesystem::path(path).filename().string();
            long pid = 0;
            // The pid is read from the name and the whole name is then checked against it, so an
            // odd spelling fails: "0012" reads as 12, whose name would be shorter.
            if (std::sscanf(name.c_str(), ".cutloom-%ld-", &pid) != 1 || !isTemporaryName(name, pid))
                continue;
            struct stat info {};
            // lstat looks at the entry itself, so a symbolic link under such a name is left alone
            // rather than followed.
            if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
            if (::unlink(path.c_str()) == 0) printConsoleLine("removed the leftover of an export: " + path);
        }
    });
}

// Makes the temporary file and opens a muxer on it; the target itself is not touched yet. Each
// failure undoes the steps before it and returns null with the reason in *error.
std::shared_ptr<OutputFile> OutputFile::create(const std::filesystem::path& target, Container container,
                                               int expectedStreams, Finisher finisher, Replace replace,
                                               std::string* error) {
    if (target.empty() || !target.has_filename()) {
        *error = "no file name in the output path";
        return nullptr;
    }
    // An error here, such as a target that does not exist yet, reads as "not a folder"; a folder
    // that cannot be used shows up when the temporary is created.
    std::error_code ignored;
    if (std::filesystem::is_directory(target, ignored)) {
        *error = target.string() + " is a folder";
        return nullptr;
    }
    embedder::LeftoverRecord leftover;
    const std::filesystem::path temporary = makeTemporary(target, &leftover, error);
    if (temporary.empty()) return nullptr;

    AVFormatContext* format = nullptr;
    int rc = avformat_alloc_output_context2(&format, nullptr, muxerName(container), temporary.c_str());
    if (rc >= 0) rc = avio_open(&format->pb, temporary.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        *error = "cannot open the output: " + avErrorText(rc);
        // format may still be null when the allocation was what failed; freeFormat takes that.
        freeFormat(format);
        ::unlink(temporary.c_str());
        return nullptr;
    }
    // The file must be owned by a shared_ptr from the start, because takeFinishingLocked calls
    // shared_from_this.
    auto file = std::shared_ptr<OutputFile>(
        new OutputFile(target, temporary, container, expectedStreams, std::move(finisher), replace, format));
    file->leftover_ = std::move(leftover);
    return file;
}

OutputFile::OutputFile(std::filesystem::path target, std::filesystem::path temporary, Container container,
                       int expectedStreams, Finisher finisher, Replace replace, AVFormatContext* format)
    : target_(std::move(target)),
      temporary_(std::move(temporary)),
      container_(container),
      expectedStreams_(expectedStreams),
      finisher_(std::move(finisher)),
      replace_(replace),
      format_(format) {}

OutputFile::~OutputFile() {
    // Nothing else holds the file any more: an unfinished one (a finishing task dropped included) is given
    // up.
    if (state_ != State::Closed) {
        freeFormat(format_);
        removeTemporary();
    }
}

void OutputFile::removeTemporary() {
    ::unlink(temporary_.c_str());
    // The record is cleared after the file is gone; the other way round, a kill between the two
    // steps would leave a file no record names.
    leftover_ = embedder::LeftoverRecord();
}

// Attaches an encoder's stream and returns its index for writePacket and endStream, or -1 when it
// is refused. With two expected streams the first call returns 0 and leaves the file waiting; the
// second returns 1 and writes the header. Once started or closing, the file takes no more streams.
int OutputFile::addStream(const AVCodecContext& codec, std::function<void()> requestEnd) {
    std::lock_guard lock(mutex_);
    if (state_ != State::Created || closing_) return -1;
    if (container_ == Container::M4a && codec.codec_type != AVMEDIA_TYPE_AUDIO) return -1;  // audio only
    // Only 1 means the container can hold the codec; 0 (no) and a negative answer (unknown) are
    // both refused.
    if (avformat_query_codec(format_->oformat, codec.codec_id, FF_COMPLIANCE_NORMAL) != 1) return -1;
    AVStream* stream = avformat_new_stream(format_, nullptr);
    if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, &codec) < 0) {
        failLocked("cannot add a stream");
        return -1;
    }
    // This is a wish: the muxer may choose another time base when the header is written, so
    // writePacket reads the stream's own value each time.
    stream->time_base = codec.time_base;
    streams_.push_back(Stream{std::move(requestEnd)});
    if (static_cast<int>(streams_.size()) >= expectedStreams_) startLocked();
    return static_cast<int>(streams_.size()) - 1;
}

// Called with the mutex held. A header that cannot be written turns the file to Failed, and close
// then reports the reason.
void OutputFile::startLocked() {
    const int rc = avformat_write_header(format_, nullptr);
    if (rc < 0)
        failLocked("cannot start writing: " + avErrorText(rc));
    else
        state_ = State::Writing;
    printConsoleLine(std::string("MediaWriter startWriting: ") + (rc < 0 ? "false" : "true"));
}

bool OutputFile::isWriting() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Writing;
}

// Writes one packet, whose times are in units of from, to the given stream. The packet is left
// blank on every path, so the caller must not use its data afterwards. False means the file is not
// being written, the index is unknown or the write failed.
bool OutputFile::writePacket(int stream, AVPacket& packet, AVRational from) {
    std::lock_guard lock(mutex_);
    if (state_ != State::Writing || stream < 0 || stream >= static_cast<int>(streams_.size())) {
        av_packet_unref(&packet);
        return false;
    }
    // A pts of 500 in 1/1000 s becomes 45000 for a stream in 1/90000 s.
    av_packet_rescale_ts(&packet, from, format_->streams[stream]->time_base);
    packet.stream_index = stream;
    // The muxer may keep packets back to interleave the streams by decoding time, so a write error
    // can belong to an earlier packet.
    const int rc = av_interleaved_write_frame(format_, &packet);
    av_packet_unref(&packet);
    if (rc < 0) {
        failLocked("cannot write the file: " + avErrorText(rc));
        return false;
    }
    return true;
}

void OutputFile::fail(const std::string& reason) {
    std::lock_guard lock(mutex_);
    failLocked(reason);
}

void OutputFile::failLocked(const std::string& why) {
    // Once finishing has begun, its own outcome decides; a late failure must not overwrite that
    // state.
    if (state_ == State::Closed || state_ == State::Finishing) return;
    // The first reason is kept, since later failures tend to follow from it.
    if (failure_.empty()) failure_ = why;
    state_ = State::Failed;
}

// Marks a stream as ended, and starts the finishing if close was called and this was the last one
// open. Before close it only leaves the mark, which close then finds. An unknown index marks
// nothing.
void OutputFile::endStream(int stream) {
    std::function<void()> finishing;
    {
        std::lock_guard lock(mutex_);
        if (stream >= 0 && stream < static_cast<int>(streams_.size())) streams_[stream].ended = true;
        finishing = takeFinishingLocked();
    }
    // Runs after the lock is released, because without a finisher the task runs right here and
    // finish takes the same mutex.
    if (finishing) runFinishing(std::move(finishing));
}

void OutputFile::close(Done done, Ending ending) {
    if (ending == Ending::discard) {
        bool closed = false;
        {
            std::lock_guard lock(mutex_);
            closed = closing_ || state_ == State::Finishing || state_ == State::Closed;
            // Set under the lock, so another close or a new stream is refused while abandon does
            // its work.
            if (!closed) closing_ = true;
        }
        if (closed) {
            done(Outcome{false, "the file is already closed"});
            return;
        }
        // No done_ is stored on this path, so abandon calls nothing back and the one answer is
        // given below.
        abandon();
        printConsoleLine("MediaWriter discarded");
        done(Outcome{true, {}});
        return;
    }
    std::vector<std::function<void()>> requests;
    std::function<void()> finishing;
    {
        std::lock_guard lock(mutex_);
        if (closing_ || state_ == State::Finishing || state_ == State::Closed) {
            done(Outcome{false, failure_.empty() ? "the file is already closed" : failure_});
            return;
        }
        closing_ = true;
        done_ = std::move(done);
        // The requests are copied out under the lock and called after it, since an encoder may
        // call endStream from inside its request and that locks again.
        for (Stream& stream : streams_) {
            if (stream.ended || stream.endRequested) continue;
            stream.endRequested = true;
            requests.push_back(stream.requestEnd);
        }
        // Yields the task at once when every stream has ended already, or when none was attached;
        // in both cases there is nothing to request.
        finishing = takeFinishingLocked();
    }
    if (finishing) {
        runFinishing(std::move(finishing));
        return;
    }
    // Platform thread, no lock held: an encoder may end its stream (and so complete the close) right here,
    // or later from its own thread.
    for (const std::function<void()>& request : requests) {
        if (request) request();
    }
}

// Gives the file up: closes the muxer without a trailer, removes the temporary and tells a waiting
// close that it failed. A file that is finishing or closed is left alone, as its context is no
// longer ours to free.
void OutputFile::abandon() {
    std::optional<Done> done;
    AVFormatContext* format = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Closed || state_ == State::Finishing) return;
        // With the state Closed and the context taken out under the lock, a writePacket that comes
        // later is refused and cannot reach the freed context.
        state_ = State::Closed;
        format = std::exchange(format_, nullptr);
        done.swap(done_);
    }
    freeFormat(format);
    removeTemporary();
    if (done) (*done)(Outcome{false, "the export was replaced by another one"});
}

// Called with the mutex held. Returns the finishing task once close has been called and all
// streams have ended, otherwise an empty function. Moving to Finishing under the same lock ensures
// that only one caller gets the task, even when two streams end at the same moment.
std::function<void()> OutputFile::takeFinishingLocked() {
    if (!closing_ || !done_ || state_ == State::Finishing || state_ == State::Closed) return {};
    for (const Stream& stream : streams_) {
        if (!stream.ended) return {};
    }
    const State before = state_;
    state_ = State::Finishing;  // from here the format context is the finishing task's alone
    Done done = std::move(*done_);
    done_.reset();
    // The task owns a reference, so the file outlives its other holders until the task has run or
    // been dropped. The earlier state and failure travel along because state_ no longer tells
    // them.
    return [self = shared_from_this(), before, failure = failure_, done = std::move(done)] {
        self->finish(before, failure, done);
    };
}

void OutputFile::runFinishing(std::function<void()> finishing) const {
    // This thread (the platform thread or the video encoder's worker) -> the finisher thread.
    if (finisher_)
        finisher_(std::move(finishing));
    else
        finishing();
}

void OutputFile::finish(State before, const std::string& failure, const Done& done) {
    // Runs without the lock, so slow disk work does not block the encoders; in the Finishing state
    // the other methods keep off the context.
    const Outcome outcome = writeOut(before, failure);
    {
        std::lock_guard lock(mutex_);
        // writeOut has freed the context; the state says Closed before done runs, so the callback
        // sees a closed file.
        format_ = nullptr;
        state_ = State::Closed;
    }
    if (outcome.ok)
        printConsoleLine("MediaWriter finish");
    else
        printConsoleLine("MediaWriter finish failed: " + outcome.error);
    done(outcome);
}

// Completes the temporary file and puts it in place. The order is fixed: trailer, close, sync,
// move, so the target name appears only for a whole and stored file. The first error found is the
// one reported.
OutputFile::Outcome OutputFile::writeOut(State before, const std::string& failure) {
    Outcome outcome;
    if (before == State::Created) {
        outcome.error = "writing never started: not every expected stream was attached";
    } else if (before == State::Failed) {
        outcome.error = failure;
    } else {
        // Reached only from Writing: FFmpeg allows a trailer only after a header was written
        // successfully.
        int rc = av_write_trailer(format_);
        if (rc < 0) outcome.error = "cannot finish the file: " + avErrorText(rc);
        // The output is closed even after a failed trailer, and a failure to write the last
        // buffered bytes shows up here.
        rc = avio_closep(&format_->pb);
        if (rc < 0 && outcome.error.empty()) outcome.error = "cannot finish the file: " + avErrorText(rc);
        if (outcome.error.empty() && syncFile(temporary_, &outcome.error)) {
            // errno is read right after a failed move; a call put in between could change it and
            // blur the EEXIST case.
            if (moveIntoPlace(temporary_, target_, replace_))
                outcome.ok = true;
            else if (errno == EEXIST)
                outcome.error =
                    "a file named " + target_.string() + " appeared meanwhile; it was not replaced";
            else
                outcome.error = "cannot move the file to " + target_.string() + ": " + systemError(errno);
        }
    }
    freeFormat(format_);
    // After a successful move the temporary name no longer exists, so only its record is cleared;
    // otherwise the file goes as well.
    if (outcome.ok)
        leftover_ = embedder::LeftoverRecord();
    else
        removeTemporary();
    return outcome;
}

}  // namespace host
