#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;

namespace host {

// The container an export is written in.
enum class Container { Mp4, QuickTime, M4a };

// One export file, muxed by libavformat. It is written under a unique temporary name in the target's folder
// and renamed onto the target only once the trailer is written and the data is on disk, so a failed or
// abandoned export never leaves a file that looks complete and never harms a file already at the target.
//
// The writer makes it and closes it on the platform thread; encoders attach their streams on the platform
// thread and write packets from their own threads (the platform thread for audio, the video encoder's worker
// for video). Every operation is serialised by mutex_, which is a leaf lock: no callback runs under it.
class OutputFile {
  public:
    // How a close ended: ok with the file at its target, or the reason it is not there.
    struct Outcome {
        bool ok = false;
        std::string error;
    };
    using Done = std::function<void(const Outcome& outcome)>;

    // Makes the temporary file beside `target` and the muxer. Null, with the reason in *error, when the
    // folder is missing, not writable or the target names a folder.
    static std::shared_ptr<OutputFile> create(const std::filesystem::path& target, Container container,
                                              int expectedStreams, std::string* error);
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

    // Asks every stream still open to end, and once all have ended writes the trailer and moves the file onto
    // its target, or removes it. done runs exactly once, on the thread that ended the last stream (the
    // calling thread when none is open). Platform thread; once per file.
    void close(Done done);

    // Gives the file up at once: writing stops and the temporary file is removed. A close waiting for its
    // streams is answered with the failure.
    void abandon();

  private:
    enum class State { Created, Writing, Failed, Closed };
    struct Stream {
        std::function<void()> requestEnd;
        bool ended = false;
        bool endRequested = false;
    };
    // What the end of a close takes out of the shared state to finish the file outside the lock.
    struct Completion {
        Done done;
        AVFormatContext* format = nullptr;
        State before = State::Created;
        std::string failure;
    };

    OutputFile(std::filesystem::path target, std::filesystem::path temporary, Container container,
               int expectedStreams, AVFormatContext* format);
    void startLocked();                       // under mutex_
    void failLocked(const std::string& why);  // under mutex_
    // The completion once the file is closing and every stream has ended; it closes the shared state.
    std::optional<Completion> takeCompletionLocked();  // under mutex_
    // Writes the trailer and moves the file onto its target, or removes it; then runs done. No lock held.
    void complete(Completion completion) const;
    Outcome finish(Completion& completion) const;

    const std::filesystem::path target_;
    const std::filesystem::path temporary_;
    const Container container_;
    const int expectedStreams_;

    mutable std::mutex mutex_;
    AVFormatContext* format_ = nullptr;  // guarded by mutex_; taken out (null) once the file is closed
    State state_ = State::Created;       // guarded by mutex_
    std::string failure_;                // guarded by mutex_; the first reason
    std::vector<Stream> streams_;        // guarded by mutex_
    bool closing_ = false;               // guarded by mutex_
    std::optional<Done> done_;           // guarded by mutex_; set by close, taken once
};

}  // namespace host
