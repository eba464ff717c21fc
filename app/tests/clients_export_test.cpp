// The encoder and writer clients against the real host services in-process: an export in the export loop's
// order (audio encoder, video encoder, codec headers, writer, both set-writers, per frame one NV12 picture
// and the 20 ms audio blocks up to the next frame, then flushes and destroys) produces a file that ffprobe
// reads; error answers reach the caller; destroys send once.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "clients_media_support.h"
#include "clients_test_support.h"
#include "embeded_plugin/audio_encoder.h"
#include "embeded_plugin/host_error.h"
#include "embeded_plugin/media_writer.h"
#include "embeded_plugin/video_encoder.h"

namespace {

using cutloom::AudioEncoder;
using cutloom::AudioEncoderType;
using cutloom::HostError;
using cutloom::MediaWriter;
using cutloom::Nv12Planes;
using cutloom::VideoEncoder;
using embedder::Bytes;
using embedder::Task;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFps = 30;

// 882 stereo frames of a 1 kHz tone from sample frame `first`.
Bytes toneBlock(std::int64_t first) {
    Bytes bytes(882 * 4);
    for (int i = 0; i < 882; ++i) {
        const auto sample = static_cast<std::int16_t>(
            std::lround(12000.0 * std::sin(2 * M_PI * 1000.0 * (first + i) / 44100.0)));
        for (int channel = 0; channel < 2; ++channel) {
            bytes[4 * i + 2 * channel] = static_cast<std::uint8_t>(sample & 0xff);
            bytes[4 * i + 2 * channel + 1] = static_cast<std::uint8_t>((sample >> 8) & 0xff);
        }
    }
    return bytes;
}

// Frame n's time: (n div fps) s plus (n mod fps) x 1,000,000 / fps us, rounded.
std::int64_t ptsOf(int n) {
    return std::int64_t{n / kFps} * 1000000 + std::llround((n % kFps) * 1000000.0 / kFps);
}

struct ExportResult {
    std::int64_t audioHandle = 0, videoHandle = 0, writerHandle = 0;
    std::vector<std::int64_t> frameAnswers, blockAnswers;
    std::optional<HostError> writerError;  // what the writer's destroy raised
};

// The export loop's use of the three wrappers, for `frames` frames of a grey picture in padded rows.
Task<ExportResult> exportFile(std::string path, int frames) {
    const bool audioOnly = path.ends_with(".mp3");
    ExportResult result;
    AudioEncoder audio =
        co_await AudioEncoder::create(audioOnly ? AudioEncoderType::mp3 : AudioEncoderType::aac);
    std::optional<VideoEncoder> video;
    if (!audioOnly) video = co_await VideoEncoder::create({kWidth, kHeight, kFps, 500, 1});
    const std::optional<Bytes> extradata = co_await audio.extradata();
    std::optional<Bytes> sps, pps;
    if (video) {
        sps = co_await video->sps();
        pps = co_await video->pps();
    }
    // A named record: GCC 12 destroys a braced temporary with members that own memory twice when it sits in
    // a co_await expression.
    cutloom::MediaWriterSettings settings{path,
                                          video.has_value(),
                                          kWidth,
                                          kHeight,
                                          kFps,
                                          500,
                                          1,
                                          sps.value_or(Bytes{}),
                                          pps.value_or(Bytes{}),
                                          extradata.value_or(Bytes{})};
    MediaWriter writer = co_await MediaWriter::create(std::move(settings));
    result.audioHandle = audio.handle();
    result.videoHandle = video ? video->handle() : 0;
    result.writerHandle = writer.handle();
    co_await audio.setWriter(writer);
    if (video) co_await video->setWriter(writer);

    const int strideY = kWidth + 32, strideUV = kWidth + 64;
    std::vector<std::uint8_t> luma(strideY * kHeight), chroma(strideUV * kHeight / 2, 128);
    std::int64_t audioUs = 0, audioPts = 0;
    for (int n = 0; n < frames; ++n) {
        if (video) {
            std::fill(luma.begin(), luma.end(), static_cast<std::uint8_t>(16 + 4 * n));
            const Nv12Planes planes{luma.data(), strideY, chroma.data(), strideUV, kWidth, kHeight, ptsOf(n)};
            result.frameAnswers.push_back(co_await video->sendNV12Frame(planes));
        }
        while (audioUs < ptsOf(n + 1)) {
            result.blockAnswers.push_back(co_await audio.sendS16Samples(toneBlock(audioPts), audioPts));
            audioPts += 882;
            audioUs += 20000;
        }
    }
    co_await audio.flush();
    if (video) co_await video->flush();
    co_await audio.destroy();
    if (video) co_await video->destroy();
    try {
        co_await writer.destroy();
    } catch (const HostError& error) {
        result.writerError = error;
    }
    co_return result;
}

class ClientsExport : public ::testing::Test {
  protected:
    host_test::TempDir files_;
    clients_test::InProcessHost host_;
};

// MP4 and MOV carry H.264 and AAC. For ".mp3" the export asks for 16-bit PCM without video, which the host
// writes into an M4A file; that container refuses PCM here, so nothing is appended (each block answers 0) and
// the writer's destroy raises the host's "Failed": the failure reaches the export, no file is left.
TEST_F(ClientsExport, AnExportMakesAFileThatFfprobeReads) {
    struct Case {
        const char* name;
        const char* written;  // the file the host writes, or null for none
        const char* audioCodec;
        bool video;
    };
    for (const Case c : {Case{"out.mp4", "out.mp4", "aac", true}, Case{"out.mov", "out.mov", "aac", true},
                         Case{"voice.mp3", nullptr, nullptr, false}}) {
        SCOPED_TRACE(c.name);
        const std::string path = (files_.path() / c.name).string();
        const ExportResult result =
            host_.run<ExportResult>([&]() -> Task<ExportResult> { return exportFile(path, 30); });
        EXPECT_NE(result.audioHandle, 0);
        EXPECT_NE(result.writerHandle, 0);
        EXPECT_EQ(result.videoHandle != 0, c.video);
        EXPECT_EQ(result.frameAnswers, std::vector<std::int64_t>(c.video ? 30 : 0, 1)) << "one picture each";
        ASSERT_EQ(result.blockAnswers.size(), 50u) << "1 s of 20 ms blocks";
        for (std::int64_t bytes : result.blockAnswers)
            EXPECT_EQ(bytes, c.written ? 3528 : 0);
        if (!c.written) {
            ASSERT_TRUE(result.writerError);
            EXPECT_EQ(result.writerError->code(), "Failed");
            EXPECT_FALSE(std::filesystem::exists(files_.path() / "voice.m4a"));
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        EXPECT_FALSE(result.writerError) << result.writerError->what();

        const std::string written = (files_.path() / c.written).string();
        std::map<std::string, std::string> audio = clients_test::ffprobe(
            written, "stream=codec_name,sample_rate,channels", {"-select_streams", "a:0"});
        EXPECT_EQ(audio["codec_name"], c.audioCodec);
        EXPECT_EQ(audio["sample_rate"], "44100");
        EXPECT_EQ(audio["channels"], "2");
        std::map<std::string, std::string> video =
            clients_test::ffprobe(written, "stream=codec_name,width,height,nb_read_frames",
                                  {"-count_frames", "-select_streams", "v:0"});
        EXPECT_EQ(video["codec_name"], "h264");
        EXPECT_EQ(video["width"], "64");
        EXPECT_EQ(video["height"], "48");
        EXPECT_EQ(video["nb_read_frames"], "30");
        const double seconds = std::stod(clients_test::ffprobe(written, "format=duration")["duration"]);
        EXPECT_NEAR(seconds, 1.0, 0.1);
    }
}

TEST_F(ClientsExport, ErrorAnswersReachTheCallerAndDestroysSendOnce) {
    host_.tapCalls();
    host_.runVoid([&]() -> Task<void> {
        VideoEncoder video = co_await VideoEncoder::create({kWidth, kHeight, kFps, 500, 1});
        EXPECT_NE(video.handle(), 0);
        // A plane address of 0 is the host's argument error: raised with its code, never a default value.
        std::optional<HostError> refused;
        try {
            const std::int64_t answer =
                co_await video.sendNV12Frame({nullptr, kWidth, nullptr, kWidth, kWidth, kHeight, 0});
            ADD_FAILURE() << "answered " << answer;
        } catch (const HostError& error) {
            refused = error;
        }
        EXPECT_TRUE(refused);
        if (refused) {
            EXPECT_EQ(refused->kind(), HostError::Kind::Error);
            EXPECT_EQ(refused->code(), "Argument Error");
            EXPECT_EQ(refused->message(), std::nullopt);
        }
        const std::int64_t handle = video.handle();
        co_await video.destroy();
        EXPECT_EQ(video.handle(), 0);
        co_await video.destroy();
        co_await video.flush();  // after destroy, calls carry handle 0

        AudioEncoder audio = co_await AudioEncoder::create(AudioEncoderType::aac);
        Task<void> first = audio.destroy();
        Task<void> second = audio.destroy();
        co_await std::move(first);
        co_await std::move(second);
        MediaWriter writer(0);
        co_await writer.destroy();  // handle 0: nothing to close

        const std::vector<embedder::Value> videoCloses = host_.callsOf("destroyVideoEncoder");
        EXPECT_EQ(videoCloses, std::vector<embedder::Value>{embedder::Value(handle)});
        EXPECT_EQ(host_.callsOf("videoEncoderFlush"), std::vector<embedder::Value>{embedder::Value(0)});
        EXPECT_EQ(host_.callsOf("destroyAudioEncoder").size(), 1u);
        EXPECT_TRUE(host_.callsOf("destroyMediaWriter").empty());
    });
}

}  // namespace
