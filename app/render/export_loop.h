#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QString>

#include "embedder/background_channel_token.h"
#include "embedder/message_port.h"
#include "embedder/task.h"
#include "embedder/worker_context.h"

namespace cutloom {

// Where one export's time went (steady-clock sums in microseconds), for the benchmark. The export thread
// adds to it (relaxed atomics, a handful per frame); the owner reads it once the thread has ended.
struct ExportStats {
    std::atomic<std::int64_t> frames{0};
    std::atomic<std::int64_t> setUpUsec{0};    // project rebuilt, encoders, writer and output opened
    std::atomic<std::int64_t> readUsec{0};     // awaiting the slices' frame reads (host decoders)
    std::atomic<std::int64_t> composeUsec{0};  // filter and output steps: scene, NV12 pass, read-back
    std::atomic<std::int64_t> answerUsec{0};   // awaiting the video encoder's answer to each picture
    std::atomic<std::int64_t> audioUsec{0};    // sample reads, mixing, the previous frame's send answers
    std::atomic<std::int64_t> tearDownUsec{0};
};

// What an export thread gets in its start message: copied values only (the threads share no model object).
struct ExportParam {
    std::string projectText;  // the open project as ".clw2" text, written on the GUI thread
    QString projectPath;      // the project's own file: an archived project resolves its media beside it
    embedder::BackgroundChannelToken token;  // the GUI thread's access to the host-service channel
    embedder::SendPort rasterPort;           // the GUI thread's text-raster service (UiProxy)
    std::string outputPath;  // its extension picks the container; ".m4a"/".mp3" are audio only
    // The user agreed to replace a file at the path; without it a file found there when the export ends (one
    // that appeared after the user chose the name) stays and the export fails.
    bool replaceExisting = true;
    int width = 0;             // already a multiple of 4
    int height = 0;            // already even
    int fps = 30;              // 0 or less is refused as an error
    int bitRate = 0;           // kbit/s as the user chose it; 0 lets the encoder choose
    int keyFrameInterval = 1;  // seconds
    double speed = 1.0;
    std::int64_t durationMs = 0;          // the project's duration when the export was asked for
    std::function<void()> bindMediaCore;  // empty: NimbicCore::ensureInitialized (tests count textures)
    std::shared_ptr<ExportStats> stats;   // optional: filled by the export thread
};

// The body of the export thread. It rebuilds the project from the text, opens the host's encoders and writer,
// renders every frame of the output into NV12 planes for the video encoder and mixes the sound in 20 ms
// blocks up to each next frame, time-stretched when the speed is not 1 (drained with silence at the end, so
// the sound reaches the last frame's end and not beyond). It reads "exit" at the top of each frame.
//
// Messages to the owner, in order: "ready" (commands reach the loop from now on), one OutputProgress record
// per frame, then either a final record (pts = the output's length), or, when "exit" came before the last
// frame, {"kind": "cancelled"}, or, when anything failed, a failure {"kind": "failed", "reason": text}. Every
// way out tears down all it made, one step each: the mixer and the media core's output, then the encoders
// (flushed, then closed), then the writer, then the decoders and the project, so the host never keeps an
// encoder or the writer open. Only an export that ran to its end has its file moved onto the output path, a
// cancelled or failed one has the host discard it (whatever the path held stays), and a failed one writes
// the fatal log line "output thread error " + reason.
class ExportLoop {
  public:
    static constexpr const char* kReadyMessage = "ready";
    static constexpr const char* kFailedKind = "failed";
    static constexpr const char* kCancelledKind = "cancelled";

    static embedder::Task<void> run(embedder::WorkerContext& context, ExportParam param);
};

}  // namespace cutloom
