// Exports through the channel as the export loop makes them, judged by ffprobe and ffmpeg: an MP4 and a MOV
// with H.264 and AAC at the sent size, 30 frames lasting exactly 1 s, limited-range BT.709 tags, the sent
// picture and the sent tone back after decoding; an M4A with the sound only. A writer closed before the
// encoders still gets every picture and sample.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "services/export_driver.h"
#include "services/media_tools.h"
#include "support/temp_dir.h"

namespace {

using embedder::MethodResponse;
using embedder::Value;
using host_test::ExportAnswers;
using host_test::ExportPlan;
using host_test::Nv12Picture;
using host_test::Probe;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kBlock = 80;  // the picture is a grid of flat 80 x 80 blocks (3 rows of 4)

// The known picture: every block flat, with its own luma and chroma; block 0's luma also names the frame, so
// a dropped, doubled or reordered frame shows.
int lumaOf(int n, int block) {
    return block == 0 ? 30 + 6 * n : 16 + 18 * block;
}
int uOf(int block) {
    return 64 + 10 * block;
}
int vOf(int block) {
    return 192 - 10 * block;
}

void paintBlocks(int n, Nv12Picture& picture) {
    for (int row = 0; row < picture.height; ++row) {
        for (int x = 0; x < picture.width; ++x)
            picture.lumaAt(x, row) = static_cast<std::uint8_t>(lumaOf(n, (row / kBlock) * 4 + x / kBlock));
    }
    for (int row = 0; row < picture.height / 2; ++row) {
        for (int x = 0; x < picture.width / 2; ++x) {
            const int block = (2 * row / kBlock) * 4 + 2 * x / kBlock;
            picture.uv[static_cast<std::size_t>(row) * picture.strideUV + 2 * x] =
                static_cast<std::uint8_t>(uOf(block));
            picture.uv[static_cast<std::size_t>(row) * picture.strideUV + 2 * x + 1] =
                static_cast<std::uint8_t>(vOf(block));
        }
    }
}

// The largest difference between the decoded planes and the sent blocks, inside each block (8 pixels away
// from its edges, where the codec's filters blend neighbours).
int worstDifference(const std::string& decoded, int frameCount) {
    const std::size_t lumaSize = kWidth * kHeight;
    const std::size_t frameSize = lumaSize * 3 / 2;
    int worst = 0;
    for (int n = 0; n < frameCount; ++n) {
        const auto* frame = reinterpret_cast<const std::uint8_t*>(decoded.data()) + n * frameSize;
        for (int row = 0; row < kHeight; ++row) {
            for (int x = 0; x < kWidth; ++x) {
                if (row % kBlock < 8 || row % kBlock >= kBlock - 8 || x % kBlock < 8 ||
                    x % kBlock >= kBlock - 8)
                    continue;
                const int block = (row / kBlock) * 4 + x / kBlock;
                worst = std::max(worst, std::abs(frame[row * kWidth + x] - lumaOf(n, block)));
                if (row % 2 == 0 && x % 2 == 0) {
                    const std::size_t chroma = (row / 2) * (kWidth / 2) + x / 2;
                    worst = std::max(worst, std::abs(frame[lumaSize + chroma] - uOf(block)));
                    worst = std::max(worst, std::abs(frame[lumaSize + lumaSize / 4 + chroma] - vOf(block)));
                }
            }
        }
    }
    return worst;
}

struct Container {
    const char* name;
    const char* extension;
    const char* brand;
    bool sendsPictures;  // a video encoder and "enable_video" true, as the export loop does for every suffix
    bool hasVideo;       // the file holds a video stream
};

void PrintTo(const Container& container, std::ostream* out) {
    *out << container.name;
}

class MediaExport : public ::testing::TestWithParam<Container> {
  protected:
    void SetUp() override {
        if (!host_test::haveMediaTools()) GTEST_SKIP() << "no ffprobe/ffmpeg on PATH to judge the files";
    }
    host::HostOptions options() {
        host::HostOptions options;
        options.log.directory = logs_.path();
        options.log.systemLog = host::HostLogOptions::SystemLog::Off;
        return options;
    }
    ExportPlan plan(const std::string& name) {
        ExportPlan plan;
        plan.path = (folder_.path() / name).string();
        plan.paint = paintBlocks;
        plan.video = GetParam().sendsPictures;
        return plan;
    }
    std::set<std::string> folderNames() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
            names.insert(entry.path().filename().string());
        return names;
    }
    // The checks every complete export must pass, whatever its container.
    void expectComplete(const ExportAnswers& answers, const std::string& path, const Container& container) {
        EXPECT_TRUE(answers.failures.empty()) << ::testing::PrintToString(answers.failures);
        EXPECT_NE(host_test::handleOf(answers.audioEncoder), 0);
        EXPECT_EQ(host_test::handleOf(answers.videoEncoder) != 0, container.sendsPictures);
        EXPECT_NE(host_test::handleOf(answers.writer), 0);
        ASSERT_EQ(answers.frames.size(), container.sendsPictures ? 30u : 0u);
        // An M4A file takes no video: its pictures are refused, and say so.
        for (const Value& frame : answers.frames)
            EXPECT_EQ(frame, Value(container.hasVideo ? 1 : 0));
        ASSERT_EQ(answers.blockCount, 50);
        for (const Value& block : answers.blocks)
            EXPECT_EQ(block, Value(3528)) << "every block is taken";
        ASSERT_TRUE(answers.destroyWriter.isSuccess()) << answers.destroyWriter.toDebugString();
        EXPECT_TRUE(answers.destroyWriter.value().isNull());

        const std::optional<Probe> probe = Probe::of(path);
        ASSERT_TRUE(probe) << "ffprobe cannot read " << path;
        EXPECT_EQ(probe->brand(), container.brand);
        EXPECT_NEAR(probe->number(probe->format("duration")), 1.0, 0.03);

        const int audio = probe->streamOf("audio");
        ASSERT_GE(audio, 0);
        EXPECT_EQ(probe->stream(audio, "codec_name"), "aac");
        EXPECT_EQ(probe->stream(audio, "sample_rate"), "44100");
        EXPECT_EQ(probe->stream(audio, "channels"), "2");
        EXPECT_NEAR(probe->number(probe->stream(audio, "duration")), 1.0, 0.0005) << "50 blocks of 20 ms";
        // The decoder keeps the codec's padding up to a whole frame of 1,024 samples.
        const std::optional<std::vector<std::int16_t>> sound = host_test::decodeMono(path);
        ASSERT_TRUE(sound);
        EXPECT_GE(sound->size(), 44100u);
        EXPECT_LT(sound->size(), 44100u + 1024u);
        EXPECT_NEAR(host_test::toneFrequency(*sound, 4410, 39690, 44100), 1000.0, 2.0);

        const int video = probe->streamOf("video");
        if (!container.hasVideo) {
            EXPECT_EQ(video, -1) << "audio only";
            EXPECT_EQ(probe->streamCount(), 1);
            return;
        }
        ASSERT_GE(video, 0);
        EXPECT_EQ(probe->stream(video, "codec_name"), "h264");
        EXPECT_EQ(probe->stream(video, "width"), std::to_string(kWidth));
        EXPECT_EQ(probe->stream(video, "height"), std::to_string(kHeight));
        EXPECT_EQ(probe->stream(video, "nb_read_frames"), "30");
        EXPECT_NEAR(probe->number(probe->stream(video, "duration")), 1.0, 0.001)
            << "the last frame lasts its full frame";
        EXPECT_EQ(probe->stream(video, "color_range"), "tv");
        EXPECT_EQ(probe->stream(video, "color_space"), "bt709");
        EXPECT_EQ(probe->stream(video, "color_transfer"), "bt709");
        EXPECT_EQ(probe->stream(video, "color_primaries"), "bt709");
        const std::optional<std::string> pictures = host_test::decodeYuv420(path);
        ASSERT_TRUE(pictures);
        ASSERT_EQ(pictures->size(), 30u * kWidth * kHeight * 3 / 2);
        EXPECT_LE(worstDifference(*pictures, 30), 2);
    }

    host_test::TempDir logs_;
    host_test::TempDir folder_;
    host_test::HostChannel channel_{options()};
};

TEST_P(MediaExport, WritesTheSentPicturesAndToneIntoTheContainerOfItsSuffix) {
    const Container container = GetParam();
    const std::string name = std::string("export") + container.extension;
    const ExportAnswers answers = host_test::runExport(channel_, plan(name));
    expectComplete(answers, (folder_.path() / name).string(), container);
    EXPECT_EQ(folderNames(), std::set<std::string>{name}) << "nothing else is left in the folder";
}

TEST_P(MediaExport, AWriterClosedBeforeTheEncodersStillGetsEverything) {
    const Container container = GetParam();
    const std::string name = std::string("early") + container.extension;
    ExportPlan early = plan(name);
    MethodResponse closed = MethodResponse::error("not called");
    early.beforeTeardown = [&](host_test::HostChannel& channel) {
        closed = channel.call("destroyMediaWriter", Value(1));
    };
    ExportAnswers answers = host_test::runExport(channel_, early);
    ASSERT_TRUE(closed.isSuccess()) << closed.toDebugString();
    EXPECT_TRUE(answers.destroyWriter.isSuccess() && answers.destroyWriter.value().isNull())
        << "a second close has nothing to do";
    answers.destroyWriter = closed;
    expectComplete(answers, (folder_.path() / name).string(), container);
}

INSTANTIATE_TEST_SUITE_P(Containers, MediaExport,
                         ::testing::Values(Container{"mp4", ".mp4", "isom", true, true},
                                           Container{"mov", ".mov", "qt  ", true, true},
                                           Container{"m4aFromTheVideoLoop", ".m4a", "M4A ", true, false},
                                           Container{"m4aAudioOnly", ".m4a", "M4A ", false, false}),
                         [](const ::testing::TestParamInfo<Container>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
