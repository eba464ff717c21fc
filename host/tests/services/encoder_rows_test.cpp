// The encoder rows through the channel: what they answer with no encoder, the stub codec headers, the
// pictures and blocks that cannot be appended (answered 0), the units of the bit rate (kbit/s, multiplied
// once, with the frame rate known to the rate control), the key-frame distance, the millisecond stamps, and
// silence filling a gap in the sound.
#include <gtest/gtest.h>

#include <filesystem>

#include "services/export_driver.h"
#include "services/media_tools.h"
#include "support/temp_dir.h"

namespace {

using embedder::Bytes;
using embedder::MethodResponse;
using embedder::Value;
using host_test::ExportAnswers;
using host_test::ExportPlan;
using host_test::Nv12Picture;

Value frameCall(const Nv12Picture& picture, std::int64_t pts) {
    return Value(Value::Map{
        {"handle", 1},
        {"data_y", static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(picture.y.data()))},
        {"linesize_y", picture.strideY},
        {"data_uv", static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(picture.uv.data()))},
        {"linesize_uv", picture.strideUV},
        {"width", picture.width},
        {"height", picture.height},
        {"pts", pts}});
}

Value blockCall(std::int64_t pts, Bytes data) {
    return Value(Value::Map{{"handle", 1}, {"pts", pts}, {"data", std::move(data)}});
}

const Value kAac(Value::Map{{"type", 1}, {"sample_rate", 44100}, {"channel_num", 2}, {"bitrate", 128000}});
const Value kPcm(Value::Map{{"type", 2}, {"sample_rate", 44100}, {"channel_num", 2}, {"bitrate", 128000}});

Value videoOptions(std::int64_t width, std::int64_t height, std::int64_t fps) {
    return Value(Value::Map{
        {"width", width}, {"height", height}, {"fps", fps}, {"bitrate", 1000}, {"key_frame_interval", 1}});
}

Value writerOptions(const std::filesystem::path& path, bool video) {
    return Value(Value::Map{{"path", path.string()},
                            {"sample_rate", 44100},
                            {"channel_num", 2},
                            {"audio_bitrate", 128000},
                            {"audio_extradata", Bytes{}},
                            {"enable_video", video}});
}

// A texture that drifts two pixels a frame under fresh fine noise: hard enough to need the whole bit rate,
// smooth enough in time that no scene cut starts a GOP of its own.
void paintDriftingNoise(int n, Nv12Picture& picture) {
    std::uint32_t seed = 2463534242u + static_cast<std::uint32_t>(n) * 7919u;
    for (int row = 0; row < picture.height; ++row) {
        for (int x = 0; x < picture.width; ++x) {
            const int u = x + 2 * n;
            const int texture = ((u * 37) ^ (row * 91) ^ ((u / 8) * (row / 8) * 13)) & 0x7f;
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            picture.lumaAt(x, row) = static_cast<std::uint8_t>(40 + texture + (seed & 0x1f));
        }
    }
}

class EncoderRows : public ::testing::Test {
  protected:
    host::HostOptions options() {
        host::HostOptions options;
        options.log.directory = logs_.path();
        options.log.systemLog = host::HostLogOptions::SystemLog::Off;
        return options;
    }
    void requireTools() {
        if (!host_test::haveMediaTools()) GTEST_SKIP() << "no ffprobe/ffmpeg on PATH to judge the files";
    }
    // The video packets' presentation times (seconds) and key-frame flags.
    struct Packets {
        std::vector<double> times;
        std::vector<int> keyFrames;  // packet numbers
    };
    static Packets packetsOf(const std::filesystem::path& path) {
        Packets packets;
        const std::optional<std::string> text =
            host_test::runTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                "packet=pts_time,flags", "-of", "csv=p=0", path.string()});
        if (!text) return packets;
        std::size_t start = 0;
        while (start < text->size()) {
            const std::size_t end = text->find('\n', start);
            const std::string line = text->substr(start, end - start);
            const std::size_t comma = line.find(',');
            if (comma != std::string::npos) {
                if (line.find('K', comma) != std::string::npos)
                    packets.keyFrames.push_back(static_cast<int>(packets.times.size()));
                packets.times.push_back(std::stod(line.substr(0, comma)));
            }
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return packets;
    }

    host_test::TempDir logs_;
    host_test::TempDir folder_;
    host_test::HostChannel channel_{options()};
};

TEST_F(EncoderRows, WithoutAnEncoderOrAWriterNothingHappensAndTheAnswersSaySo) {
    const Nv12Picture picture(64, 32);
    const struct {
        const char* method;
        Value argument;
        Value answer;
    } calls[] = {
        {"videoEncoderSendNV12Frame", frameCall(picture, 0), Value(0)},
        {"videoEncoderSetWriter", Value(), Value()},
        {"destroyVideoEncoder", Value(), Value()},
        {"audioEncoderSendS16Samples", blockCall(0, host_test::toneBlock(440, 0)), Value()},
        {"audioEncoderGetExtraData", Value(1), Value()},
        {"audioEncoderSetWriter", Value(Value::Map{{"handle", 1}, {"writer", 1}}), Value()},
        {"destroyAudioEncoder", Value(), Value()},
        {"destroyMediaWriter", Value(), Value()},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.method);
        const MethodResponse response = channel_.call(c.method, c.argument);
        ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
        EXPECT_EQ(response.value(), c.answer);
    }
}

TEST_F(EncoderRows, TheStubCodecHeadersAreAnsweredAsTheyStandAroundEveryEncoder) {
    const Value sps(Bytes{0x00, 0x00, 0x01, 0x67});
    const Value pps(Bytes{0x00, 0x00, 0x01, 0x68});
    const Value extradata(Bytes{0x10, 0x02, 0x02, 0x00, 0x04, 0x00, 0x01});
    const auto expectVideoStubs = [&] {
        EXPECT_EQ(channel_.call("videoEncoderGetSps", Value(1)).value(), sps);
        EXPECT_EQ(channel_.call("videoEncoderGetPps", Value(1)).value(), pps);
    };
    expectVideoStubs();
    ASSERT_NE(host_test::handleOf(channel_.call("createVideoEncoder", videoOptions(320, 240, 30))), 0);
    expectVideoStubs();
    channel_.call("destroyVideoEncoder");
    expectVideoStubs();
    for (const Value& options : {kAac, kPcm}) {
        ASSERT_NE(host_test::handleOf(channel_.call("createAudioEncoder", options)), 0);
        EXPECT_EQ(channel_.call("audioEncoderGetExtraData", Value(7)).value(), extradata);
    }
    // A refused create leaves the current encoder in place.
    Value::Map unknown = kAac.asMap();
    unknown["type"] = 3;
    EXPECT_TRUE(channel_.call("createAudioEncoder", Value(unknown)).isError());
    EXPECT_EQ(channel_.call("audioEncoderGetExtraData", Value(7)).value(), extradata);
    channel_.call("destroyAudioEncoder");
    EXPECT_TRUE(channel_.call("audioEncoderGetExtraData", Value(7)).value().isNull());
}

TEST_F(EncoderRows, CreateAnswersAFreshIdOrZeroWhenLibx264CannotTakeTheOptions) {
    std::set<std::int64_t> ids;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t id =
            host_test::handleOf(channel_.call("createVideoEncoder", videoOptions(64, 32, 30)));
        EXPECT_NE(id, 0);
        EXPECT_TRUE(ids.insert(id).second) << "ids are never reused";
    }
    const struct {
        const char* name;
        Value options;
    } refused[] = {
        {"odd width", videoOptions(321, 240, 30)},      {"odd height", videoOptions(320, 241, 30)},
        {"no width", videoOptions(0, 240, 30)},         {"no frame rate", videoOptions(320, 240, 0)},
        {"negative size", videoOptions(-320, 240, 30)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const MethodResponse response = channel_.call("createVideoEncoder", c.options);
        ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
        EXPECT_EQ(response.value(), Value(0));
    }
    // The failed create replaced the earlier encoder: pictures have nowhere to go.
    const Nv12Picture picture(64, 32);
    EXPECT_EQ(channel_.call("videoEncoderSendNV12Frame", frameCall(picture, 0)).value(), Value(0));
}

// The host's options reach libx264: its frame threads (and their pool) are made when the encoder opens.
TEST_F(EncoderRows, TheHostOptionsGiveLibx264ItsFrameThreads) {
    const auto threadsNow = [] {
        std::error_code error;
        const std::filesystem::directory_iterator tasks("/proc/self/task", error);
        return error ? -1 : static_cast<int>(std::distance(begin(tasks), end(tasks)));
    };
    const auto threadsAnEncoderMakes = [&](int perFourCores) {
        host::HostOptions hostOptions = options();
        hostOptions.videoEncodeThreadsPerFourCores = perFourCores;
        host_test::HostChannel channel(std::move(hostOptions));
        // The encode worker comes with the first encoder: counted before, with one that libx264 refuses.
        channel.call("createVideoEncoder", videoOptions(321, 240, 30));
        const int before = threadsNow();
        EXPECT_NE(host_test::handleOf(channel.call("createVideoEncoder", videoOptions(64, 32, 30))), 0);
        const int grown = threadsNow() - before;
        channel.call("destroyVideoEncoder");
        return grown;
    };
    const int few = threadsAnEncoderMakes(1);    // a quarter of the cores, at least one
    const int many = threadsAnEncoderMakes(40);  // ten per core, at most 64
    EXPECT_GE(many - few, 8) << "made " << few << " and " << many << " threads";
}

TEST_F(EncoderRows, PicturesThatCannotBeAppendedAnswerZeroAndTheOthersAreStampedInMilliseconds) {
    requireTools();
    const std::filesystem::path path = folder_.path() / "stamps.mp4";
    ASSERT_NE(host_test::handleOf(channel_.call("createVideoEncoder", videoOptions(320, 240, 30))), 0);
    ASSERT_NE(host_test::handleOf(channel_.call("createMediaWriter", writerOptions(path, false))), 0);
    const Nv12Picture picture(320, 240);
    EXPECT_EQ(channel_.call("videoEncoderSendNV12Frame", frameCall(picture, 0)).value(), Value(0))
        << "not attached yet";
    channel_.call("videoEncoderSetWriter");
    const Nv12Picture smaller(160, 120);
    const struct {
        const char* name;
        const Nv12Picture& picture;
        std::int64_t pts;
        int answer;
    } frames[] = {
        {"another size than opened", smaller, 0, 0}, {"the first", picture, 0, 1},
        {"the same millisecond", picture, 999, 0},   {"33,366 us", picture, 33366, 1},
        {"an earlier time", picture, 20000, 0},      {"66,700 us", picture, 66700, 1},
    };
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.name);
        const MethodResponse response =
            channel_.call("videoEncoderSendNV12Frame", frameCall(frame.picture, frame.pts));
        ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
        EXPECT_EQ(response.value(), Value(frame.answer));
    }
    ASSERT_TRUE(channel_.call("destroyVideoEncoder").isSuccess());
    EXPECT_EQ(channel_.call("videoEncoderSendNV12Frame", frameCall(picture, 100000)).value(), Value(0))
        << "after destroy";
    const MethodResponse destroyed = channel_.call("destroyMediaWriter");
    ASSERT_TRUE(destroyed.isSuccess()) << destroyed.toDebugString();

    const Packets packets = packetsOf(path);
    EXPECT_EQ(packets.times, (std::vector<double>{0.0, 0.033, 0.066}));
    const std::optional<host_test::Probe> probe = host_test::Probe::of(path.string());
    ASSERT_TRUE(probe);
    // The last picture lasts one frame: it ends at the nearest millisecond to 66,700 + 33,333 us.
    EXPECT_NEAR(probe->number(probe->stream(0, "duration")), 0.1, 0.0005);
}

// A caller that does not wait: the pictures beyond the few pooled ones wait their turn and keep their order,
// and the encoder's end and the writer's close wait behind them.
TEST_F(EncoderRows, PicturesSentWithoutWaitingKeepTheirOrderAndTheEndWaitsForThem) {
    requireTools();
    constexpr int kPictures = 40;
    constexpr int kW = 640;
    constexpr int kH = 360;
    const std::filesystem::path path = folder_.path() / "burst.mp4";
    ASSERT_NE(host_test::handleOf(channel_.call("createVideoEncoder", videoOptions(kW, kH, 30))), 0);
    ASSERT_NE(host_test::handleOf(channel_.call("createMediaWriter", writerOptions(path, false))), 0);
    channel_.call("videoEncoderSetWriter");
    std::vector<Nv12Picture> pictures;
    for (int n = 0; n < kPictures; ++n) {
        pictures.emplace_back(kW, kH);
        std::fill(pictures.back().y.begin(), pictures.back().y.end(), static_cast<std::uint8_t>(16 + 5 * n));
    }
    std::vector<Value> answers(kPictures);
    std::optional<MethodResponse> encoderEnd;
    std::optional<MethodResponse> writerEnd;
    const bool finished = channel_.run(
        [&] {
            for (int n = 0; n < kPictures; ++n) {
                channel_.ui().invokeMethod(
                    "videoEncoderSendNV12Frame", frameCall(pictures[n], n * 33333LL),
                    [&, n](const MethodResponse& response) { answers[n] = response.value(); });
            }
            // The two ends are answered by different workers, in either order: the run ends with both.
            channel_.ui().invokeMethod("destroyVideoEncoder", Value(), [&](const MethodResponse& response) {
                encoderEnd = response;
                if (writerEnd) channel_.finish();
            });
            channel_.ui().invokeMethod("destroyMediaWriter", Value(), [&](const MethodResponse& response) {
                writerEnd = response;
                if (encoderEnd) channel_.finish();
            });
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(finished);
    for (int n = 0; n < kPictures; ++n)
        EXPECT_EQ(answers[n], Value(1)) << "picture " << n;
    ASSERT_TRUE(encoderEnd && encoderEnd->isSuccess()) << (encoderEnd ? encoderEnd->toDebugString() : "none");
    ASSERT_TRUE(writerEnd->isSuccess()) << writerEnd->toDebugString();

    const std::optional<std::string> decoded = host_test::decodeYuv420(path.string());
    ASSERT_TRUE(decoded);
    const std::size_t frameSize = std::size_t{kW} * kH * 3 / 2;
    ASSERT_EQ(decoded->size(), frameSize * kPictures);
    for (int n = 0; n < kPictures; ++n) {
        const auto* luma = reinterpret_cast<const std::uint8_t*>(decoded->data()) + n * frameSize;
        EXPECT_NEAR(luma[(kH / 2) * kW + kW / 2], 16 + 5 * n, 2) << "picture " << n << " in its place";
    }
}

// The bit rate arrives in kbit/s and is multiplied once; libx264 knows the frame rate (from a millisecond
// time base alone it would size the stream for 1,000 pictures a second). The key-frame distance is fps x
// interval, 0 meaning no limit.
TEST_F(EncoderRows, TheBitRateIsKilobitsAndKeyFramesComeEveryFpsTimesTheInterval) {
    requireTools();
    const struct {
        int keyFrameSeconds;
        std::vector<int> keyFrames;
    } cases[] = {{1, {0, 30, 60}}, {2, {0, 60}}, {0, {0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("key_frame_interval " + std::to_string(c.keyFrameSeconds));
        const std::filesystem::path path =
            folder_.path() / ("rate" + std::to_string(c.keyFrameSeconds) + ".mp4");
        ExportPlan plan;
        plan.path = path.string();
        plan.frames = 90;
        plan.bitrateKbps = 600;
        plan.keyFrameSeconds = c.keyFrameSeconds;
        plan.paint = paintDriftingNoise;
        const ExportAnswers answers = host_test::runExport(channel_, plan);
        ASSERT_TRUE(answers.destroyWriter.isSuccess()) << answers.destroyWriter.toDebugString();
        EXPECT_EQ(packetsOf(path).keyFrames, c.keyFrames);
        const std::optional<host_test::Probe> probe = host_test::Probe::of(path.string(), false);
        ASSERT_TRUE(probe);
        const int video = probe->streamOf("video");
        const double bitRate = probe->number(probe->stream(video, "bit_rate"));
        EXPECT_GT(bitRate, 600000 * 0.8);
        EXPECT_LT(bitRate, 600000 * 1.2);
        // The level fits 30 pictures a second of 320 x 240 (2.0); told nothing, libx264 would size it for
        // 1,000 (4.2, and beyond every level at 1080p).
        EXPECT_LE(std::stoi(probe->stream(video, "level")), 20);
    }
}

TEST_F(EncoderRows, BlocksAnswerTheirByteCountOnlyWhileWrittenAndAGapIsFilledWithSilence) {
    requireTools();
    const std::filesystem::path path = folder_.path() / "gap.m4a";
    ASSERT_NE(host_test::handleOf(channel_.call("createAudioEncoder", kAac)), 0);
    ASSERT_NE(host_test::handleOf(channel_.call("createMediaWriter", writerOptions(path, false))), 0);
    EXPECT_EQ(
        channel_.call("audioEncoderSendS16Samples", blockCall(0, host_test::toneBlock(1000, 0))).value(),
        Value(0))
        << "not attached yet";
    channel_.call("audioEncoderSetWriter", Value(Value::Map{{"handle", 1}, {"writer", 1}}));

    Bytes odd = host_test::toneBlock(1000, 0);
    odd.resize(3530);  // a trailing half frame is counted, not encoded
    const struct {
        const char* name;
        std::int64_t pts;
        Bytes data;
        int answer;
    } blocks[] = {
        {"a block", 0, host_test::toneBlock(1000, 0), 3528},
        {"with a trailing partial frame", 882, odd, 3530},
        {"an empty block", 1764, Bytes{}, 0},
        {"contiguous", 1764, host_test::toneBlock(1000, 1764), 3528},
        // 2646 is the expected start; one second later leaves a gap of silence.
        {"after a gap", 2646 + 44100, host_test::toneBlock(1000, 2646 + 44100), 3528},
    };
    for (const auto& block : blocks) {
        SCOPED_TRACE(block.name);
        EXPECT_EQ(channel_.call("audioEncoderSendS16Samples", blockCall(block.pts, block.data)).value(),
                  Value(block.answer));
    }
    ASSERT_TRUE(channel_.call("destroyAudioEncoder").isSuccess());
    EXPECT_TRUE(channel_.call("audioEncoderSendS16Samples", blockCall(0, host_test::toneBlock(1000, 0)))
                    .value()
                    .isNull())
        << "no encoder";
    ASSERT_TRUE(channel_.call("destroyMediaWriter").isSuccess());

    const std::size_t end = 2646 + 44100 + 882;
    const std::optional<host_test::Probe> probe = host_test::Probe::of(path.string(), false);
    ASSERT_TRUE(probe);
    EXPECT_NEAR(probe->number(probe->stream(0, "duration")), end / 44100.0, 0.0005);
    // The decoder keeps the codec's padding up to a whole frame of 1,024 samples.
    const std::optional<std::vector<std::int16_t>> sound = host_test::decodeMono(path.string());
    ASSERT_TRUE(sound);
    EXPECT_GE(sound->size(), end);
    EXPECT_LT(sound->size(), end + 1024);
    // Silence in the gap (away from the codec's smoothing at its edges), the tone after it.
    int loudest = 0;
    for (std::size_t i = 2646 + 4096; i < 2646 + 44100 - 4096 && i < sound->size(); ++i)
        loudest = std::max(loudest, std::abs(static_cast<int>((*sound)[i])));
    EXPECT_LT(loudest, 64);
    EXPECT_NEAR(host_test::toneFrequency(*sound, 2646 + 44100 + 100, end - 100, 44100), 1000.0, 20.0);
}

}  // namespace
