#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "embedder/method_response.h"
#include "embedder/method_result.h"

namespace ff {
class FFDecoder;
struct MovieCtx;
struct RequireVideoFrame;
struct VFrameCtx;
}  // namespace ff

namespace host {

// The work of a decoder object's requests, done synchronously on the calling thread (the object's worker):
// one library request each, turned into the answer the UI expects. Also what the media fuzzer drives.

enum class StreamKind { Audio, Video };

// Pixel-format codes of the channel's frame answers and of "format".
inline constexpr std::int32_t kFrameRgba = 1;
inline constexpr std::int32_t kFrameYuv420p = 2;
inline constexpr std::int32_t kFrameNv12 = 3;

// Requests the service refuses to hand to the library: times beyond about 31 years either side of the
// start, and audio blocks longer than ten minutes (a 106 MB answer). Both are answered "Failed".
inline constexpr std::int64_t kMaxRequestMs = 1'000'000'000'000;
inline constexpr std::int64_t kMaxAudioRequestMs = 600'000;

// The library's pool buffers idle for longer than this are freed before every request.
inline constexpr unsigned kPoolIdleMs = 500;

// Sample layout of audio answers: interleaved signed 16-bit stereo at 44,100 Hz.
inline constexpr std::int32_t kAnswerSampleRate = 44100;
inline constexpr std::int32_t kAnswerBytesPerFrame = 4;

// The error answers of the decoder objects.
embedder::MethodResponse canceledAnswer();     // "Cancel" / "Task Canceled"
embedder::MethodResponse videoFailedAnswer();  // "Failed" / "DSecode video frame failed"
embedder::MethodResponse audioFailedAnswer();  // "Failed" / "DSecode audio samples failed"
embedder::MethodResponse unsupportedAnswer();  // "Failed" / "Unsupported decoded pixel format"

// Bytes of an audio answer for a block of durationMs: floor(d * 44100 / 1000) * 4 (product first, the
// division rounding toward zero). durationMs in [0, kMaxAudioRequestMs].
std::int64_t audioAnswerLength(std::int64_t durationMs);

// A library decoder opened on the file's first stream of that kind; null when the record has none or it
// does not open. keptFrames > 0: its worker keeps at most that many decoded frames; threads > 0: its decoder
// runs that many threads (ff::FFDecoder::open).
std::unique_ptr<ff::FFDecoder> openStreamDecoder(const ff::MovieCtx& movie, StreamKind kind,
                                                 std::int32_t keptFrames = 0, std::int32_t threads = 0);

// The picture shown during millisecond ptsMs: the library is asked for {ptsMs * 1000 + 999, 1,000,000} s,
// so a clip read at every grid time of its own rate yields every source frame once. format: the UI's code
// (1 RGBA, 3 NV12, anything else YUV 4:2:0). Success is the frame map with its textures; each texture
// carries one reference that passes to the receiver of the answer.
embedder::MethodResponse readVideoFrameNow(ff::FFDecoder& decoder, std::int64_t ptsMs, std::int32_t format);

// The two halves of readVideoFrameNow, for a worker that fetches a picture before it is asked for (see
// FrameLookAhead). fetchVideoFrame asks the library for the picture of ptsMs in format; the picture is RGBA
// or YUV 4:2:0 of a positive size, else `failure` holds the answer. videoFrameAnswer makes that picture's
// textures and its answer map.
struct FetchedFrame {
    std::shared_ptr<ff::VFrameCtx> frame;
    std::optional<embedder::MethodResponse> failure;  // set exactly when frame is null
};
FetchedFrame fetchVideoFrame(ff::FFDecoder& decoder, std::int64_t ptsMs, std::int32_t format);
embedder::MethodResponse videoFrameAnswer(const ff::VFrameCtx& frame);

// Answers a frame request: the textures of a frame answer go back to the media core when the answer never
// reaches its caller (the caller's call was canceled as the engine ended, or its loop dropped the answer),
// on the thread that finds that out.
void answerFrame(const embedder::MethodResult& result, const embedder::MethodResponse& answer);

// The library's request for the picture of ptsMs (within kMaxRequestMs) in format, and the check of what it
// answered, as fetchVideoFrame does them.
ff::RequireVideoFrame videoFrameRequest(std::int64_t ptsMs, std::int32_t format);
FetchedFrame checkedFrame(std::shared_ptr<ff::VFrameCtx> frame);

// The microseconds the library is asked for to show millisecond ptsMs (the last microsecond of it).
inline std::int64_t requestMicroseconds(std::int64_t ptsMs) {
    return ptsMs * 1000 + 999;
}

// The samples of [ptsMs, ptsMs + durationMs): exactly audioAnswerLength(durationMs) bytes, zeros where the
// library supplied nothing (past the end of the stream).
embedder::MethodResponse readAudioSamplesNow(ff::FFDecoder& decoder, std::int64_t ptsMs,
                                             std::int64_t durationMs);

}  // namespace host
