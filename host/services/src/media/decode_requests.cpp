#include "decode_requests.h"

#include <algorithm>
#include <cstring>

#include "ffdecoder.h"
#include "graphics/gs_c_api.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

namespace host {

using embedder::MethodResponse;
using embedder::Value;

namespace {

bool withinRequestRange(std::int64_t ms) {
    return ms >= -kMaxRequestMs && ms <= kMaxRequestMs;
}

// The top `height` rows of a plane as a media core texture; the reference the call answers passes to the
// receiver of the answer. Handed over as the library keeps them, top row first with its line size: the media
// core reverses them a cache-sized band at a time on their way into the texture, so no copy of the whole
// plane is made or kept (2 MiB per 1080p video decoder). The caller checked the line size holds a row.
std::int64_t uploadPlane(const ff::VFrameCtx& frame, int plane, int format, std::int32_t width,
                         std::int32_t height) {
    void* texture =
        createGsTexture(frame.data[plane], static_cast<std::uint32_t>(frame.linesize[plane]), format,
                        static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(texture));
}

constexpr int kTextureRgba = 0;  // media core texture formats
constexpr int kTextureR8 = 2;

MethodResponse rgbaAnswer(const ff::VFrameCtx& frame) {
    if (frame.data[0] == nullptr || frame.linesize[0] < frame.width * 4) return videoFailedAnswer();
    Value::Map answer{{"width", frame.width}, {"height", frame.height}, {"pixelFormat", kFrameRgba}};
    answer["texture0"] = uploadPlane(frame, 0, kTextureRgba, frame.width, frame.height);
    return MethodResponse::success(Value(std::move(answer)));
}

// The chroma planes are uploaded at half the picture's size rounded down, as the UI's programs expect, with
// the library's line sizes (which hold the planes' rounded-up width) as strides; their top rows, so an odd
// picture leaves out its last chroma row and column.
MethodResponse yuv420pAnswer(const ff::VFrameCtx& frame) {
    const std::int32_t chromaWidth = frame.width / 2;
    const std::int32_t chromaHeight = frame.height / 2;
    if (frame.data[0] == nullptr || frame.data[1] == nullptr || frame.data[2] == nullptr ||
        frame.linesize[0] < frame.width || frame.linesize[1] < chromaWidth || frame.linesize[2] < chromaWidth)
        return videoFailedAnswer();
    Value::Map answer{{"width", frame.width}, {"height", frame.height}, {"pixelFormat", kFrameYuv420p}};
    answer["texture0"] = uploadPlane(frame, 0, kTextureR8, frame.width, frame.height);
    answer["texture1"] = uploadPlane(frame, 1, kTextureR8, chromaWidth, chromaHeight);
    answer["texture2"] = uploadPlane(frame, 2, kTextureR8, chromaWidth, chromaHeight);
    return MethodResponse::success(Value(std::move(answer)));
}

}  // namespace

MethodResponse canceledAnswer() {
    return MethodResponse::error("Cancel", "Task Canceled");
}

MethodResponse videoFailedAnswer() {
    return MethodResponse::error("Failed", "DSecode video frame failed");
}

MethodResponse audioFailedAnswer() {
    return MethodResponse::error("Failed", "DSecode audio samples failed");
}

MethodResponse unsupportedAnswer() {
    return MethodResponse::error("Failed", "Unsupported decoded pixel format");
}

std::int64_t audioAnswerLength(std::int64_t durationMs) {
    return durationMs * kAnswerSampleRate / 1000 * kAnswerBytesPerFrame;
}

std::unique_ptr<ff::FFDecoder> openStreamDecoder(const ff::MovieCtx& movie, StreamKind kind,
                                                 std::int32_t keptFrames, std::int32_t threads) {
    const bool audio = kind == StreamKind::Audio;
    if ((audio ? movie.nb_audio : movie.nb_video) < 1) return nullptr;
    const int position = audio ? movie.audio_index[0] : movie.video_index[0];
    if (position >= movie.nb_streams || position >= ff::MovieCtx::kMaxStreams) return nullptr;
    const ff::StreamCtx* stream = movie.streams[position];
    if (stream == nullptr || stream->type != (audio ? ff::kStreamAudio : ff::kStreamVideo)) return nullptr;
    auto decoder = std::make_unique<ff::FFDecoder>();
    if (!decoder->open(stream, keptFrames, threads)) return nullptr;
    return decoder;
}

ff::RequireVideoFrame videoFrameRequest(std::int64_t ptsMs, std::int32_t format) {
    ff::RequireVideoFrame request;
    request.pts = ff::Rational{requestMicroseconds(ptsMs), 1'000'000};
    request.fmt = format == kFrameRgba   ? ff::kPixelRgba
                  : format == kFrameNv12 ? ff::kPixelNv12
                                         : ff::kPixelYuv420p;
    request.divider = 1;
    return request;
}

FetchedFrame checkedFrame(std::shared_ptr<ff::VFrameCtx> frame) {
    if (!frame) return {nullptr, videoFailedAnswer()};
    if (frame->format != AV_PIX_FMT_RGBA && frame->format != AV_PIX_FMT_YUV420P)
        return {nullptr, unsupportedAnswer()};
    if (frame->width <= 0 || frame->height <= 0) return {nullptr, videoFailedAnswer()};
    return {std::move(frame), std::nullopt};
}

FetchedFrame fetchVideoFrame(ff::FFDecoder& decoder, std::int64_t ptsMs, std::int32_t format) {
    if (!withinRequestRange(ptsMs)) return {nullptr, videoFailedAnswer()};
    ff::FFDecoder::memCollection(kPoolIdleMs);
    return checkedFrame(decoder.getVideoFrame(videoFrameRequest(ptsMs, format)));
}

MethodResponse videoFrameAnswer(const ff::VFrameCtx& frame) {
    return frame.format == AV_PIX_FMT_RGBA ? rgbaAnswer(frame) : yuv420pAnswer(frame);
}

void answerFrame(const embedder::MethodResult& result, const MethodResponse& answer) {
    std::vector<void*> textures;
    if (answer.isSuccess()) {
        for (const char* key : {"texture0", "texture1", "texture2"})
            if (const Value* texture = answer.value().find(key); texture != nullptr && texture->isInt())
                textures.push_back(reinterpret_cast<void*>(static_cast<std::intptr_t>(texture->asInt())));
    }
    if (textures.empty()) {
        result.respond(answer);
        return;
    }
    result.respond(answer, [textures] {
        for (void* texture : textures)
            destroyGsTexture(texture);
    });
}

MethodResponse readVideoFrameNow(ff::FFDecoder& decoder, std::int64_t ptsMs, std::int32_t format) {
    // Held until the textures are made: the planes return to the library's pool when it goes.
    const FetchedFrame fetched = fetchVideoFrame(decoder, ptsMs, format);
    return fetched.frame ? videoFrameAnswer(*fetched.frame) : *fetched.failure;
}

MethodResponse readAudioSamplesNow(ff::FFDecoder& decoder, std::int64_t ptsMs, std::int64_t durationMs) {
    if (!withinRequestRange(ptsMs) || durationMs < 0 || durationMs > kMaxAudioRequestMs)
        return audioFailedAnswer();
    ff::RequireAudioFrame request;
    request.range.start = ff::Rational{ptsMs, 1000};
    request.range.end = ff::Rational{ptsMs + durationMs, 1000};
    request.fmt = ff::kSampleS16;
    request.sample_rate = kAnswerSampleRate;
    request.channels = 2;
    ff::FFDecoder::memCollection(kPoolIdleMs);
    const std::shared_ptr<ff::AFrameCtx> samples = decoder.getAudioFrame(request);
    if (!samples || samples->channels != 2 || samples->format != AV_SAMPLE_FMT_S16 || samples->planar)
        return audioFailedAnswer();
    embedder::Bytes bytes(static_cast<std::size_t>(audioAnswerLength(durationMs)), 0);
    if (samples->data[0] != nullptr && samples->nb_samples > 0) {
        const std::size_t supplied = static_cast<std::size_t>(samples->nb_samples) * kAnswerBytesPerFrame;
        std::memcpy(bytes.data(), samples->data[0], std::min(supplied, bytes.size()));
    }
    return MethodResponse::success(Value(std::move(bytes)));
}

}  // namespace host
