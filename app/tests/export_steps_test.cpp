// The export's steps at the host: the order of its set-up and teardown calls and the values they carry, a
// picture whose answer is held back (nothing else reaches the host meanwhile), and "exit" read at the top of
// the frame after the one whose answer was held, or during the set-up.
#include <filesystem>
#include <set>

#include "export_test_support.h"

namespace {

using namespace exporttest;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

std::int64_t ptsOf(std::int64_t n, int fps) {
    return n / fps * 1000000 + std::llround(static_cast<double>(n % fps) * 1000000.0 / fps);
}

class ExportSteps : public ExportTest {};

TEST_F(ExportSteps, SetUpAndTeardownReachTheHostInOrder) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    addClip(0, 300);
    quiesce();
    const std::set<std::string> steps = {
        "createAudioEncoder",        "createVideoEncoder",    "audioEncoderGetExtraData",
        "videoEncoderGetSps",        "videoEncoderGetPps",    "createMediaWriter",
        "audioEncoderSetWriter",     "videoEncoderSetWriter", "audioEncoderFlush",
        "videoEncoderFlush",         "destroyAudioEncoder",   "destroyVideoEncoder",
        "destroyMediaWriter",        "destroyDecoder",        "videoEncoderSendNV12Frame",
        "audioEncoderSendS16Samples"};
    struct Row {
        const char* name;
        std::vector<std::string> order;  // runs of one method count once; "frames" stands for the sends
    };
    const Row rows[] = {
        {"order.mp4",
         {"createAudioEncoder", "createVideoEncoder", "audioEncoderGetExtraData", "videoEncoderGetSps",
          "videoEncoderGetPps", "createMediaWriter", "audioEncoderSetWriter", "videoEncoderSetWriter",
          "frames", "audioEncoderFlush", "videoEncoderFlush", "destroyAudioEncoder", "destroyVideoEncoder",
          "destroyMediaWriter", "destroyDecoder"}},
        {"order.m4a",
         {"createAudioEncoder", "audioEncoderGetExtraData", "createMediaWriter", "audioEncoderSetWriter",
          "frames", "audioEncoderFlush", "destroyAudioEncoder", "destroyMediaWriter", "destroyDecoder"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t objectsBefore = liveHostObjects();
        ExportParam p = param(row.name);
        p.bitRate = 2300;
        p.keyFrameInterval = 2;
        Outcome outcome;
        std::vector<std::string> methods;
        std::vector<Value> videoEncoders, audioEncoders, writers;
        int decodersMade = 0;
        {
            HostFront front(host(), {});
            outcome = runExport(std::move(p));
            methods = front.methods();
            videoEncoders = front.callsOf("createVideoEncoder");
            audioEncoders = front.callsOf("createAudioEncoder");
            writers = front.callsOf("createMediaWriter");
            // The export's reads go forward only: its decoders are asked for with "forward", so the host's
            // keep fewer decoded frames.
            for (const char* method : {"createVideoDecoder", "createAudioDecoder"}) {
                for (const Value& argument : front.callsOf(method)) {
                    const Value* forward = argument.find("forward");
                    EXPECT_TRUE(argument.find("handle") != nullptr && forward != nullptr &&
                                forward->isBool() && forward->asBool())
                        << method << " " << argument.toDebugString();
                    ++decodersMade;
                }
            }
            EXPECT_GE(static_cast<int>(front.callsOf("destroyDecoder").size()), decodersMade)
                << "every decoder the export opened is closed";
        }
        ASSERT_TRUE(outcome.ended);
        ASSERT_FALSE(outcome.failure) << *outcome.failure;
        EXPECT_EQ(liveHostObjects(), objectsBefore);
        EXPECT_GT(decodersMade, 0);
        // The export's steps start with its audio encoder (a late close of the GUI project's own decoder
        // may come before).
        std::vector<std::string> order;
        for (const std::string& method : methods) {
            if (!steps.count(method) || (order.empty() && method != "createAudioEncoder")) continue;
            const bool send = method == "videoEncoderSendNV12Frame" || method == "audioEncoderSendS16Samples";
            const std::string step = send ? "frames" : method;
            if (order.empty() || order.back() != step) order.push_back(step);
        }
        EXPECT_EQ(order, row.order);

        // The values the host is asked for: kbit/s as chosen (the host multiplies once), AAC for both.
        ASSERT_EQ(audioEncoders.size(), 1u);
        EXPECT_EQ(intOf(audioEncoders[0], "type"), 1);
        EXPECT_EQ(intOf(audioEncoders[0], "sample_rate"), 44100);
        EXPECT_EQ(intOf(audioEncoders[0], "channel_num"), 2);
        EXPECT_EQ(intOf(audioEncoders[0], "bitrate"), 128000);
        ASSERT_EQ(writers.size(), 1u);
        EXPECT_EQ(*writers[0].find("path"), Value((folder_.path() / row.name).string()));
        EXPECT_EQ(intOf(writers[0], "audio_bitrate"), 128000);
        EXPECT_EQ(intOf(writers[0], "video_bitrate"), 2300);
        EXPECT_EQ(intOf(writers[0], "key_frame_interval"), 2);
        EXPECT_EQ(intOf(writers[0], "fps"), 30);
        if (std::string(row.name).ends_with(".mp4")) {
            ASSERT_EQ(videoEncoders.size(), 1u);
            EXPECT_EQ(intOf(videoEncoders[0], "bitrate"), 2300);
            EXPECT_EQ(intOf(videoEncoders[0], "fps"), 30);
            EXPECT_EQ(intOf(videoEncoders[0], "width"), 64);
            EXPECT_EQ(intOf(videoEncoders[0], "height"), 48);
            EXPECT_EQ(intOf(videoEncoders[0], "key_frame_interval"), 2);
            EXPECT_GT(writers[0].find("sps")->asBytes().size(), 0u);
            EXPECT_GT(writers[0].find("pps")->asBytes().size(), 0u);
        }
        EXPECT_GT(writers[0].find("audio_extradata")->asBytes().size(), 0u);
    }
}

struct ExitRow {
    int k;       // the frame whose picture answer is held while "exit" is sent
    int blocks;  // 20 ms blocks before frame k + 1
};

void PrintTo(const ExitRow& row, std::ostream* out) {
    *out << "exit at frame " << row.k;
}

class ExportExit : public ExportTest, public ::testing::WithParamInterface<ExitRow> {};

// Frame k's picture answer is held: nothing reaches the host until it comes. "exit" is sent meanwhile and
// read at the next frame's top, so frames 0..k and the sound up to frame k + 1 were sent; the stop is a
// cancel: the thread says so instead of a final record, and no file is left at the path.
TEST_P(ExportExit, ExitIsReadAtTheNextFramesTop) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    const ExitRow& row = GetParam();
    addClip(0, 1000);
    quiesce();
    const std::size_t objectsBefore = liveHostObjects();
    HostFront front(host(), {Rule{"videoEncoderSendNV12Frame", row.k + 1, Answer::hold}});
    std::size_t callsWhileHeld = 0, callsAfterWait = 0;
    const Outcome outcome = runExport(param("exit.mp4"), [&](OutputThread& thread) -> embedder::Task<void> {
        const bool held = co_await untilHolding(front);
        EXPECT_TRUE(held) << "frame " << row.k << "'s picture never came";
        callsWhileHeld = front.methods().size();
        const bool waited = co_await embedder::sleepFor(std::chrono::milliseconds(40));
        static_cast<void>(waited);
        callsAfterWait = front.methods().size();
        // "exit" is sent before the answer goes: it is in the thread's loop before the answer.
        embedder::Task<void> stopping = thread.stop();
        front.release();
        co_await std::move(stopping);
    });
    ASSERT_TRUE(outcome.ended);
    ASSERT_FALSE(outcome.failure) << *outcome.failure;
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(callsAfterWait, callsWhileHeld) << "the loop went on before the picture was answered";
    const std::int64_t total = 1000000;
    ASSERT_EQ(outcome.records.size(), static_cast<std::size_t>(row.k + 1))
        << "one record per frame, no final";
    for (int n = 0; n <= row.k; ++n)
        EXPECT_EQ(outcome.records[n], (OutputProgress{ptsOf(n, 30), total, 30, true}));
    EXPECT_EQ(front.callsOf("videoEncoderSendNV12Frame").size(), static_cast<std::size_t>(row.k + 1));
    EXPECT_EQ(front.callsOf("audioEncoderSendS16Samples").size(), static_cast<std::size_t>(row.blocks));
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "exit.mp4")) << "a cut-short file left as if whole";
    EXPECT_EQ(liveHostObjects(), objectsBefore);
}

INSTANTIATE_TEST_SUITE_P(Frames, ExportExit,
                         ::testing::Values(ExitRow{0, 2}, ExitRow{1, 4}, ExitRow{6, 12}, ExitRow{28, 49}));

// "exit" while the writer is being made: the set-up ends, no frame is rendered, the stop is a cancel and
// the teardown discards the file it started.
TEST_F(ExportSteps, ExitDuringTheSetUpRendersNoFrame) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    addClip(0, 1000);
    quiesce();
    const std::size_t objectsBefore = liveHostObjects();
    HostFront front(host(), {Rule{"createMediaWriter", 1, Answer::hold}});
    const Outcome outcome = runExport(param("early.mp4"), [&](OutputThread& thread) -> embedder::Task<void> {
        const bool held = co_await untilHolding(front);
        EXPECT_TRUE(held);
        embedder::Task<void> stopping = thread.stop();
        front.release();
        co_await std::move(stopping);
    });
    ASSERT_TRUE(outcome.ended);
    EXPECT_TRUE(front.callsOf("videoEncoderSendNV12Frame").empty());
    EXPECT_TRUE(front.callsOf("audioEncoderSendS16Samples").empty());
    EXPECT_EQ(liveHostObjects(), objectsBefore);
    const std::string path = (folder_.path() / "early.mp4").string();
    ASSERT_FALSE(outcome.failure) << *outcome.failure;
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(outcome.records.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path() << " was left";
}

}  // namespace
