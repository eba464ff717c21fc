#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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
// platform thread; the copying and encoding run on the encode worker (one thread, jobs in submission order),
// so a 1080p picture never holds the platform thread. A picture is answered from the worker once its planes
// are copied: the caller keeps them unchanged until then and sends the next one after the answer.
class VideoSession : public std::enable_shared_from_this<VideoSession> {
  public:
    // Opens libx264 with the options; null, with the reason in *error, when it does not open.
    static std::shared_ptr<VideoSession> open(const VideoEncodeOptions& options,
                                              std::shared_ptr<embedder::EventLoop> worker,
                                              std::string* error);
    ~VideoSession();
    VideoSession(const VideoSession&) = delete;
    VideoSession& operator=(const VideoSession&) = delete;

    // Platform thread, like every public operation. Adds the encoder's stream to the file unless it runs
    // already; answers whether it runs (its stream accepted).
    bool attach(const std::shared_ptr<OutputFile>& file);
    bool isRunning() const { return running_; }

    // Takes one picture: answers 1 from the worker once its planes are copied and queued for encoding, or 0
    // at once when nothing will be appended (not running, finished, another size than opened, a time not
    // after the previous picture's, or the file or encoder failed).
    void submit(const Nv12Planes& planes, embedder::MethodResult result);

    // Ends the encoder after the pictures already taken: what libx264 still holds is written, the last
    // picture lasting one frame, and the stream ends. The result (if any) is answered null afterwards.
    void finish(std::optional<embedder::MethodResult> result);

    // Drops the encoder without writing what it still holds (a new "createVideoEncoder" replaced it); the
    // stream ends at the last packet written.
    void abandon();

  private:
    VideoSession(const VideoEncodeOptions& options, std::unique_ptr<H264Encoder> encoder,
                 std::shared_ptr<embedder::EventLoop> worker);
    // Worker thread.
    void encodeOnWorker(const Nv12Planes& planes, const embedder::MethodResult& result,
                        const std::shared_ptr<OutputFile>& file, int stream);
    void endOnWorker(bool drain, const std::shared_ptr<OutputFile>& file, int stream);
    bool copyPlanes(const Nv12Planes& planes);
    void failOnWorker(const std::string& why, OutputFile* file);

    const VideoEncodeOptions options_;
    const std::shared_ptr<embedder::EventLoop> worker_;

    // Platform thread.
    std::shared_ptr<OutputFile> file_;
    int stream_ = -1;
    bool running_ = false;
    bool ending_ = false;  // finish or abandon posted
    std::optional<std::int64_t> lastPtsMs_;
    bool sizeRefusalPrinted_ = false;

    // Worker thread once running (the platform thread only opens the encoder and reads its settings to
    // attach, before any job is posted).
    std::unique_ptr<H264Encoder> encoder_;
    AVFrame* frame_ = nullptr;
    std::optional<std::int64_t> lastSentPtsUs_;
    bool streamEnded_ = false;

    std::atomic<bool> failed_{false};  // set by the worker, read by the platform thread
};

}  // namespace host
