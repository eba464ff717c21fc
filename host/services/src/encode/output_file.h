#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "embedder/leftover_record.h"

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;

namespace host {

// The container an export is written in.
enum class Container { Mp4, QuickTime, M4a };

// Whether a finished file may take the place of a file already at its target (the user agreed to replace
// it) or must never do so (a file that appeared after the user chose the name is left alone).
enum class Replace { allowed, never };

// How a close ends the file: finished and moved onto its target, or removed (the export was stopped).
enum class Ending { keep, discard };

// One export file, muxed by libavformat. It is written under a short temporary name of its own in the
// target's folder (".cutloom-<pid>-<8 letters>.part": any name the file system takes for the target works)
// and renamed onto the target only once the trailer is written and the data is on disk, so a failed,
// stopped or abandoned export never leaves a file that looks complete and never harms a file already at the
// target. While the temporary file exists it is recorded (embedder::LeftoverRecord, kind
// kLeftoverKind), so that the next start removes it when this process was killed.
//
// The writer makes it and closes it on the platform thread; encoders attach their streams on the platform
// thread and write packets from their own threads (the platform thread for audio, the video encoder's worker
// for video). Every operation is serialised by mutex_, which is a leaf lock: no callback runs under it.
class OutputFile : public std::enable_shared_from_this<OutputFile> {
  public:
    // How a close ended: ok with the file at its target, or the reason it is not there.
    struct Outcome {
        bool ok = false;
        std::string error;
    };
    using Done = std::function<void(const Outcome& outcome)>;
    // Runs a task on another thread (the writer's), where the file is finished: writing the trailer and
    // syncing a large file to a slow disk must not hold the thread that ends the last stream.
    using Finisher = std::function<void(std::function<void()> task)>;

    static constexpr const char* kLeftoverKind = "export-part";

    // Makes the temporary file beside `target` and the muxer. Null, with the reason in *error, when the
    // folder is missing, not writable or the target names a folder.
    static std::shared_ptr<OutputFile> create(const std::filesystem::path& target, Container container,
                                              int expectedStreams, Finisher finisher, Replace replace,
                                              std::string* error);
    // Whether a file name is one of our temporary files made by the process `pid`.
    static bool isTemporaryName(const std::string& name, long pid);
    // At start: removes the temporary files of exports whose process was killed (their records say which;
    // a path whose name is not such a file is left alone).
    static void removeLeftovers();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::filesystem::path& target() const { return target_; }
    Container container() const { return container_; }

    // Adds a stream for the encoder's opened codec; the stream that completes the expected count writes the
    // header ("MediaWriter startWriting: ..."). Answers the stream's index, or -1 when the container does
    // not take the codec (video in M4A included) or writing has already begun. requestEnd is asked, on the
    // platform thread, to end the stream when the file is closed before its encoder ended it.
    int addStream(const AVCodecContext& codec, std::function<void()> requestEnd);

    // True from the header until a failure, an abandon or the end of the close.
    bool isWriting() const;

    // Writes one encoded packet of the stream, its times in `from`; the packet is taken (left blank). False
    // when the file is not writing or the write failed (which fails the file).
    bool writePacket(int stream, AVPacket& packet, AVRational from);

    // Fails the file: it is removed at the close, which reports the reason. The first reason is kept.
    void fail(const std::string& reason);

    // The stream's encoder has written its last packet.
    void endStream(int stream);

    // Ending::keep asks every stream still open to end, and once all have ended writes the trailer and moves
    // the file onto its target, or removes it, on the finisher; done runs there exactly once. A finishing
    // task that never runs (the host shutting down) leaves no file either. Ending::discard removes the file
    // at once, whatever its streams do, and answers ok (nothing reached the target, as asked). Platform
    // thread; once per file.
    void close(Done done, Ending ending = Ending::keep);

    // Gives the file up at once: writing stops and the temporary file is removed. A close waiting for its
    // streams is answered with the failure.
    void abandon();

  private:
    enum class State { Created, Writing, Failed, Finishing, Closed };
    struct Stream {
        std::function<void()> requestEnd;
        bool ended = false;
        bool endRequested = false;
    };

    OutputFile(std::filesystem::path target, std::filesystem::path temporary, Container container,
               int expectedStreams, Finisher finisher, Replace replace, AVFormatContext* format);
    // Removes the temporary file (when it is still there) and its record.
    void removeTemporary();
    void startLocked();                       // under mutex_
    void failLocked(const std::string& why);  // under mutex_
    // Once the file is closing and every stream has ended: the task that finishes it (else empty), to be run
    // on the finisher after the lock is let go.
    std::function<void()> takeFinishingLocked();  // under mutex_
    void runFinishing(std::function<void()> finishing) const;
    // Finisher thread; the format context is its own from Finishing on.
    void finish(State before, const std::string& failure, const Done& done);
    Outcome writeOut(State before, const std::string& failure);

    const std::filesystem::path target_;
    const std::filesystem::path temporary_;
    const Container container_;
    const int expectedStreams_;
    const Finisher finisher_;
    const Replace replace_;
    // The temporary file's record; dropped once the file is moved or removed. Whoever holds format_ (the
    // lock's holder until Finishing, then the finisher) touches it.
    embedder::LeftoverRecord leftover_;

    mutable std::mutex mutex_;
    AVFormatContext* format_ =
        nullptr;  // guarded by mutex_ until Finishing, then the finisher's; null when closed
    State state_ = State::Created;  // guarded by mutex_
    std::string failure_;           // guarded by mutex_; the first reason
    std::vector<Stream> streams_;   // guarded by mutex_
    bool closing_ = false;          // guarded by mutex_
    std::optional<Done> done_;      // guarded by mutex_; set by close, taken once
};

}  // namespace host
