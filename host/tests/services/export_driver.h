#pragma once

// An export driven through the channel "KivoEmbeded" exactly as the export loop drives it: the AAC encoder,
// the H.264 encoder, their codec headers, the writer with its 13 keys, both set-writers, then per frame one
// NV12 picture followed by the 20 ms audio blocks up to the next frame, and at the end the flushes and
// destroys in the loop's order. The pictures are NV12 planes in this process, passed by address with row
// strides wider than the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/host_channel.h"

namespace host_test {

// One NV12 picture with padded rows.
struct Nv12Picture {
    Nv12Picture(int w, int h) : width(w), height(h), strideY(w + 48), strideUV(w + 80) {
        y.assign(static_cast<std::size_t>(strideY) * h, 0);
        uv.assign(static_cast<std::size_t>(strideUV) * (h / 2), 128);
    }
    std::uint8_t& lumaAt(int x, int row) { return y[static_cast<std::size_t>(row) * strideY + x]; }

    int width;
    int height;
    int strideY;
    int strideUV;
    std::vector<std::uint8_t> y;
    std::vector<std::uint8_t> uv;
};

struct ExportPlan {
    std::string path;
    int width = 320;
    int height = 240;
    int fps = 30;
    int bitrateKbps = 2000;
    int keyFrameSeconds = 1;
    int frames = 30;
    bool video = true;  // a video encoder and "enable_video"
    int audioType = 1;  // 1 AAC, 2 PCM
    double toneHz = 1000;
    // The picture of frame n (the planes start black-grey: luma 0, chroma 128).
    std::function<void(int n, Nv12Picture& picture)> paint = [](int, Nv12Picture&) {};
    // The time of frame n in microseconds; the default is n x 33,333.
    std::function<std::int64_t(int n)> ptsOf = [](int n) { return std::int64_t{n} * 33333; };
    // Runs just before the teardown (e.g. to close the writer first).
    std::function<void(HostChannel& channel)> beforeTeardown;
    // "replace" sent when set; discard: the writer is destroyed with {"discard": true}.
    std::optional<bool> replace;
    bool discard = false;
};

struct ExportAnswers {
    embedder::MethodResponse audioEncoder = embedder::MethodResponse::success({});
    embedder::MethodResponse videoEncoder = embedder::MethodResponse::success({});
    embedder::MethodResponse writer = embedder::MethodResponse::success({});
    embedder::MethodResponse destroyWriter = embedder::MethodResponse::success({});
    std::vector<embedder::Value> frames;  // the answers of "videoEncoderSendNV12Frame"
    std::vector<embedder::Value> blocks;  // the answers of "audioEncoderSendS16Samples"
    std::vector<std::string> failures;    // calls that did not answer success
    int blockCount = 0;
};

inline std::int64_t handleOf(const embedder::MethodResponse& response) {
    return response.isSuccess() ? response.value().asInt() : 0;
}

// 882 stereo frames of the tone starting at sample `first`, 16-bit little-endian.
inline embedder::Bytes toneBlock(double hz, std::int64_t first, int frames = 882) {
    embedder::Bytes bytes(static_cast<std::size_t>(frames) * 4);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(first + i) / 44100.0;
        const auto sample = static_cast<std::int16_t>(std::lround(16000.0 * std::sin(2 * M_PI * hz * t)));
        for (int channel = 0; channel < 2; ++channel) {
            bytes[4 * i + 2 * channel] = static_cast<std::uint8_t>(sample & 0xff);
            bytes[4 * i + 2 * channel + 1] = static_cast<std::uint8_t>((sample >> 8) & 0xff);
        }
    }
    return bytes;
}

inline ExportAnswers runExport(HostChannel& channel, const ExportPlan& plan) {
    using embedder::Bytes;
    using embedder::Value;
    ExportAnswers answers;
    const auto call = [&](const std::string& method, Value argument) {
        embedder::MethodResponse response = channel.call(method, std::move(argument));
        if (!response.isSuccess()) answers.failures.push_back(method + ": " + response.toDebugString());
        return response;
    };

    answers.audioEncoder =
        call("createAudioEncoder",
             Value::Map{
                 {"type", plan.audioType}, {"sample_rate", 44100}, {"channel_num", 2}, {"bitrate", 128000}});
    const std::int64_t audio = handleOf(answers.audioEncoder);
    std::int64_t video = 0;
    if (plan.video) {
        answers.videoEncoder =
            call("createVideoEncoder", Value::Map{{"width", plan.width},
                                                  {"height", plan.height},
                                                  {"fps", plan.fps},
                                                  {"bitrate", plan.bitrateKbps},
                                                  {"key_frame_interval", plan.keyFrameSeconds}});
        video = handleOf(answers.videoEncoder);
    }
    const auto orEmpty = [](const embedder::MethodResponse& response) {
        return response.isSuccess() && response.value().isBytes() ? response.value() : Value(Bytes{});
    };
    const Value extradata = orEmpty(call("audioEncoderGetExtraData", Value(audio)));
    const Value sps = plan.video ? orEmpty(call("videoEncoderGetSps", Value(video))) : Value(Bytes{});
    const Value pps = plan.video ? orEmpty(call("videoEncoderGetPps", Value(video))) : Value(Bytes{});
    Value::Map writerArguments{{"path", plan.path},
                               {"sample_rate", 44100},
                               {"channel_num", 2},
                               {"audio_bitrate", 128000},
                               {"audio_extradata", extradata},
                               {"enable_video", plan.video},
                               {"width", plan.width},
                               {"height", plan.height},
                               {"fps", plan.fps},
                               {"video_bitrate", plan.bitrateKbps},
                               {"key_frame_interval", plan.keyFrameSeconds},
                               {"sps", sps},
                               {"pps", pps}};
    if (plan.replace) writerArguments.emplace("replace", *plan.replace);
    answers.writer = call("createMediaWriter", Value(std::move(writerArguments)));
    const std::int64_t writer = handleOf(answers.writer);
    call("audioEncoderSetWriter", Value::Map{{"handle", audio}, {"writer", writer}});
    if (plan.video) call("videoEncoderSetWriter", Value::Map{{"handle", video}, {"writer", writer}});

    Nv12Picture picture(plan.width, plan.height);
    std::int64_t audioUs = 0;
    std::int64_t audioPts = 0;
    for (int n = 0; n < plan.frames; ++n) {
        if (plan.video) {
            plan.paint(n, picture);
            const embedder::MethodResponse frame = call(
                "videoEncoderSendNV12Frame",
                Value::Map{
                    {"handle", video},
                    {"data_y", static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(picture.y.data()))},
                    {"linesize_y", picture.strideY},
                    {"data_uv",
                     static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(picture.uv.data()))},
                    {"linesize_uv", picture.strideUV},
                    {"width", plan.width},
                    {"height", plan.height},
                    {"pts", plan.ptsOf(n)}});
            answers.frames.push_back(frame.isSuccess() ? frame.value() : Value());
        }
        // Audio up to the next frame, in 20 ms blocks.
        const std::int64_t next = plan.ptsOf(n + 1);
        while (audioUs < next) {
            const embedder::MethodResponse block = call(
                "audioEncoderSendS16Samples",
                Value::Map{{"handle", audio}, {"pts", audioPts}, {"data", toneBlock(plan.toneHz, audioPts)}});
            answers.blocks.push_back(block.isSuccess() ? block.value() : Value());
            audioPts += 882;
            audioUs += 20000;
            ++answers.blockCount;
        }
    }

    if (plan.beforeTeardown) plan.beforeTeardown(channel);
    call("audioEncoderFlush", Value(audio));
    if (plan.video) call("videoEncoderFlush", Value(video));
    call("destroyAudioEncoder", Value(audio));
    if (plan.video) call("destroyVideoEncoder", Value(video));
    answers.destroyWriter =
        plan.discard ? channel.call("destroyMediaWriter", Value::Map{{"handle", writer}, {"discard", true}})
                     : channel.call("destroyMediaWriter", Value(writer));
    return answers;
}

}  // namespace host_test
