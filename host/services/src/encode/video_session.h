#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "embedder/event_loop.h"
#include "embedder/method_result.h"
#include "encode/h264_encoder.h"

struct AVFrame;

namespace host {

class OutputFile;

// One NV12 picture in the caller's memory, as "videoEncoderSendNV12Frame" names it: a luma plane and an
// interleaved chroma plane with their row strides, the size, and the time in microseconds.
struct Nv12Planes {
    std::uintptr_t dataY = 0;
    std::int64_t linesizeY = 0;
    std::uintptr_t dataUV = 0;
    std::int64_t linesizeUV = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t ptsUs = 0;
};

// One opened H.264 encoder, from "createVideoEncoder" to "destroyVideoEncoder". Its calls arrive on the
// platform thread; encoding runs on the encode worker (one thread, jobs in submission order), so a 1080p
// picture never holds the platform thread. A picture is copied into one of a few pooled pictures and answered
// at once, which lets the caller render the next one while libx264 works; when every pooled picture is
// taken, the request waits in order (no thread blocks) and the worker copies and answers it as soon as one
// is free. The caller keeps its planes unchanged until the answer.
class VideoSession : public std::enable_shared_from_this<VideoSession> {
  public:
    // Pictures copied and not yet encoded: the one libx264 is taking (it copies what it keeps) and the next,
    // which keeps it fed across the caller's round trips (a bare 1080p encode runs as fast as with four, with
    // 6 MiB less). Made as they are first needed.
    static constexpr int kPooledPictures = 2;

    // Opens libx264 with the option (H264Encoder); null, with the reason in *error, when it does not open.
    static std::shared_ptr<VideoSession> open(const VideoEncodeOption& option, int threadsPerFourCores,
                                              std::shared_ptr<embedder::EventLoop> worker,
                                              std::string* error);
    ~VideoSession();
    VideoSession(const VideoSession&) = delete;
    VideoSession& operator=(const VideoSession&) = delete;

    // Platform thread, like every public operation. Adds the encoder's stream to the file unless it runs
    // already; answers whether it runs (its stream accepted).
    bool attach(const std::shared_ptr<OutputFile>& file);
    bool isRunning() const { return running_; }

    // Takes one picture: answers 1 once its planes are copied and queued for encoding, or 0 at once when
    // nothing will be appended (not running, ended, another size than opened, a time not after the previous
    // picture's, or the file or encoder failed).
    void submit(const Nv12Planes& planes, embedder::MethodResult result);

    // Ends the encoder after the pictures already taken: what libx264 still holds is written, the last
    // picture lasting one frame, and the stream ends. The result (if any) is answered null afterwards.
    void finish(std::optional<embedder::MethodResult> result);

    // Drops the encoder without writing what it still holds (a new "createVideoEncoder" replaced it); the
    // stream ends at the last packet written.
    void abandon();

  private:
    using Picture = std::shared_ptr<AVFrame>;
    // A request that waits for a pooled picture, or an end (or a destroy's answer) queued behind such
    // requests.
    struct Waiting {
        enum class Kind { Picture, Finish, Abandon, Answer } kind;
        Nv12Planes planes;
        std::optional<embedder::MethodResult> result;
    };

    VideoSession(const VideoEncodeOption& option, std::unique_ptr<H264Encoder> encoder,
                 std::shared_ptr<embedder::EventLoop> worker);
    // Copies the planes into the picture, answers and queues its encoding (the thread that holds the
    // picture: the platform thread, or the worker for a request that waited).
    void admit(Picture picture, const Nv12Planes& planes, const embedder::MethodResult& result);
    // Queues an end or an answer behind everything submitted before it.
    void postEnd(Waiting::Kind kind, std::optional<embedder::MethodResult> result);
    bool copyPlanes(AVFrame& picture, const Nv12Planes& planes) const;
    // Worker thread.
    void encodeOnWorker(const Picture& picture, std::int64_t ptsUs);
    void release(Picture picture);
    void endOnWorker(bool drain);
    void failOnWorker(const std::string& why);

    const VideoEncodeOption options_;
    const std::shared_ptr<embedder::EventLoop> worker_;

    // Platform thread; file_ and stream_ are set before the first job and read by the worker afterwards.
    std::shared_ptr<OutputFile> file_;
    int stream_ = -1;
    bool running_ = false;
    bool ending_ = false;  // finish or abandon asked for
    std::optional<std::int64_t> lastPtsMs_;
    bool sizeRefusalPrinted_ = false;

    // Platform thread <-> worker: the pool and the requests waiting for it. Leaf lock.
    std::mutex mutex_;
    std::vector<Picture> pool_;    // guarded by mutex_; free pictures
    int madePictures_ = 0;         // guarded by mutex_; free or in use, at most kPooledPictures
    std::deque<Waiting> waiting_;  // guarded by mutex_; in arrival order

    // Worker thread once running (the platform thread only opens the encoder and reads its settings to
    // attach, before any job is posted).
    std::unique_ptr<H264Encoder> encoder_;
    std::optional<std::int64_t> lastSentPtsUs_;
    bool streamEnded_ = false;

    std::atomic<bool> failed_{false};  // set by the worker, read by the platform thread
};

}  // namespace host
