// An export that fails at each step of its set-up, on the way and in its teardown: the host refuses an
// object or answers an error, or the media core fails on the export thread. Each way out ends the thread,
// reports the reason, writes the fatal log line, leaves no file and leaves no host object alive.
#include <filesystem>

#include "export_test_support.h"

namespace {

using namespace exporttest;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

struct Row {
    const char* what;
    std::vector<Rule> rules;  // the host's part
    const char* brokenCore;   // the media core's part, or null
    double speed;
    const char* reasonPart;
    int records;  // progress records before the failure; -1: any number
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.what;
}

class ExportFailure : public ExportTest, public ::testing::WithParamInterface<Row> {};

TEST_P(ExportFailure, EndsTheThreadReportsTheReasonAndLeavesNothing) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    const Row& row = GetParam();
    addClip(0, 500);
    quiesce();
    const std::size_t objectsBefore = liveHostObjects();
    ExportParam p = param("failed.mp4", 30, row.speed);
    if (row.brokenCore) p.bindMediaCore = BrokenCore::bindWith(row.brokenCore);
    const std::string path = p.outputPath;

    Outcome outcome;
    bool logged = false;
    {
        HostFront front(host(), row.rules);
        outcome = runExport(std::move(p));
        // The line is sent without waiting, just before the thread ends.
        const auto fatalLine = [&front, &outcome] {
            for (const Value& log : front.callsOf("writeLog")) {
                const Value* content = log.find("content");
                if (outcome.failure && content && content->isString() &&
                    content->asString() == "output thread error " + *outcome.failure)
                    return true;
            }
            return false;
        };
        logged = runUntil(fatalLine, std::chrono::seconds(5));
    }
    ASSERT_TRUE(outcome.ended) << "the export thread hangs";
    EXPECT_TRUE(outcome.ready) << "start returns once the thread is ready for commands";
    ASSERT_TRUE(outcome.failure) << "reported as a success";
    EXPECT_NE(outcome.failure->find(row.reasonPart), std::string::npos) << *outcome.failure;
    if (row.records >= 0) {
        EXPECT_EQ(static_cast<int>(outcome.records.size()), row.records) << "no final record after a failure";
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "the failed file is left behind";
    EXPECT_EQ(liveHostObjects(), objectsBefore) << "host objects the failed export left alive";
    EXPECT_TRUE(logged) << "no fatal log line with the reason";
}

Rule at(std::string method, Answer answer, int nth = 1) {
    return Rule{std::move(method), nth, answer};
}

// Set-up, in its order: the host's encoders, their headers, the writer and its attachment, then the media
// core's thread context, raw output, mixer and time stretch.
INSTANTIATE_TEST_SUITE_P(
    SetUp, ExportFailure,
    ::testing::Values(
        Row{"no audio encoder", {at("createAudioEncoder", Answer::zero)}, nullptr, 1.0, "audio encoder", 0},
        Row{"audio encoder error",
            {at("createAudioEncoder", Answer::error)},
            nullptr,
            1.0,
            "createAudioEncoder",
            0},
        Row{"no video encoder", {at("createVideoEncoder", Answer::zero)}, nullptr, 1.0, "video encoder", 0},
        Row{"video encoder error",
            {at("createVideoEncoder", Answer::error)},
            nullptr,
            1.0,
            "createVideoEncoder",
            0},
        Row{"no extradata",
            {at("audioEncoderGetExtraData", Answer::error)},
            nullptr,
            1.0,
            "audioEncoderGetExtraData",
            0},
        Row{"no SPS", {at("videoEncoderGetSps", Answer::error)}, nullptr, 1.0, "videoEncoderGetSps", 0},
        Row{"no PPS", {at("videoEncoderGetPps", Answer::error)}, nullptr, 1.0, "videoEncoderGetPps", 0},
        Row{"no writer", {at("createMediaWriter", Answer::zero)}, nullptr, 1.0, "media writer", 0},
        Row{"audio not attached",
            {at("audioEncoderSetWriter", Answer::error)},
            nullptr,
            1.0,
            "audioEncoderSetWriter",
            0},
        Row{"video not attached",
            {at("videoEncoderSetWriter", Answer::error)},
            nullptr,
            1.0,
            "videoEncoderSetWriter",
            0},
        Row{"no raw output", {}, "createGsOutputRaw", 1.0, "output", 0},
        Row{"raw output not started", {}, "gsOutputRawStart", 1.0, "did not start its output", 0},
        Row{"no mixer", {}, "createBlockingAudioMixer", 1.0, "mixer", 0},
        Row{"no mixer channel", {}, "blockingAudioMixerAddChannel", 1.0, "mixer made no channel", 0},
        Row{"no time stretch", {}, "createSoundTouchContoller", 2.0, "stretch", 0}));

// On the way: the fourth picture or the fifth block is refused, or the media core renders nothing.
INSTANTIATE_TEST_SUITE_P(
    Frames, ExportFailure,
    ::testing::Values(
        Row{"picture refused",
            {at("videoEncoderSendNV12Frame", Answer::zero, 4)},
            nullptr,
            1.0,
            "took no picture at frame 3",
            3},
        Row{"picture error",
            {at("videoEncoderSendNV12Frame", Answer::error, 4)},
            nullptr,
            1.0,
            "videoEncoderSendNV12Frame",
            3},
        // Frames 0 and 1 carry two blocks each: the fifth is frame 2's first. A frame's blocks are answered
        // while the next frame composes, so frame 2 still reports its progress and frame 3 fails.
        Row{"samples refused",
            {at("audioEncoderSendS16Samples", Answer::zero, 5)},
            nullptr,
            1.0,
            "took no samples",
            3},
        // The last block is answered after the last frame: the export still fails, with no final record.
        Row{"last samples refused",
            {at("audioEncoderSendS16Samples", Answer::zero, 25)},
            nullptr,
            1.0,
            "took no samples at 21168",
            15},
        Row{"samples refused while stretched",
            {at("audioEncoderSendS16Samples", Answer::zero, 2)},
            nullptr,
            2.0,
            "took no samples",
            -1},
        Row{"nothing rendered", {}, "gsDeviceOutputFrame", 1.0, "rendered no picture at frame 0", 0}));

// Teardown: the host did its work, but a flush, a close or the writer's finish answers an error.
INSTANTIATE_TEST_SUITE_P(TearDown, ExportFailure,
                         ::testing::Values(Row{"audio flush fails",
                                               {at("audioEncoderFlush", Answer::errorAfterHost)},
                                               nullptr,
                                               1.0,
                                               "audioEncoderFlush",
                                               15},
                                           Row{"video flush fails",
                                               {at("videoEncoderFlush", Answer::errorAfterHost)},
                                               nullptr,
                                               1.0,
                                               "videoEncoderFlush",
                                               15},
                                           Row{"audio close fails",
                                               {at("destroyAudioEncoder", Answer::errorAfterHost)},
                                               nullptr,
                                               1.0,
                                               "destroyAudioEncoder",
                                               15},
                                           Row{"video close fails",
                                               {at("destroyVideoEncoder", Answer::errorAfterHost)},
                                               nullptr,
                                               1.0,
                                               "destroyVideoEncoder",
                                               15},
                                           Row{"writer cannot finish",
                                               {at("destroyMediaWriter", Answer::errorAfterHost)},
                                               nullptr,
                                               1.0,
                                               "destroyMediaWriter",
                                               15}));

}  // namespace
