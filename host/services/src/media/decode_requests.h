#pragma once

#include <cstdint>
#include <memory>

#include "embedder/method_response.h"

namespace ff {
class FFDecoder;
struct MovieCtx;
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
// does not open.
std::unique_ptr<ff::FFDecoder> openStreamDecoder(const ff::MovieCtx& movie, StreamKind kind);

// The picture shown during millisecond ptsMs: the library is asked for {ptsMs * 1000 + 999, 1,000,000} s,
// so a clip read at every grid time of its own rate yields every source frame once. format: the UI's code
// (1 RGBA, 3 NV12, anything else YUV 4:2:0). Success is the frame map with its textures; each texture
// carries one reference that passes to the receiver of the answer.
embedder::MethodResponse readVideoFrameNow(ff::FFDecoder& decoder, std::int64_t ptsMs, std::int32_t format);

// The samples of [ptsMs, ptsMs + durationMs): exactly audioAnswerLength(durationMs) bytes, zeros where the
// library supplied nothing (past the end of the stream).
embedder::MethodResponse readAudioSamplesNow(ff::FFDecoder& decoder, std::int64_t ptsMs,
                                             std::int64_t durationMs);

}  // namespace host
