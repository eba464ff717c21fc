// The export's schedule as the loop walks it: frames, the project time each shows, the 20 ms audio blocks
// before each next frame, and the time stretch, for a table of speeds, frame rates and durations; the
// audio-only choice.
#include <gtest/gtest.h>

#include "render/export_timing.h"

namespace {

using cutloom::ExportClock;
namespace timing = cutloom::export_timing;

struct Walk {
    std::vector<std::int64_t> pts, sourceMs;
    std::vector<int> blocksPerFrame;
    int blocks = 0;
};

Walk walk(int fps, double speed, std::int64_t durationMs) {
    ExportClock clock(fps, speed, durationMs);
    Walk walked;
    ExportClock::Step step;
    while (clock.next(step)) {
        walked.pts.push_back(step.pts);
        walked.sourceMs.push_back(step.sourceMs);
        const auto blocks = static_cast<int>(clock.blocksBefore(step.nextPts).size());
        walked.blocksPerFrame.push_back(blocks);
        walked.blocks += blocks;
        clock.advance();
    }
    return walked;
}

TEST(ExportTiming, TheScheduleOfATableOfExports) {
    struct Row {
        int fps;
        double speed;
        std::int64_t durationMs;
        std::int64_t total;
        std::size_t frames;
        std::vector<std::int64_t> firstSources;  // the project times of the first frames
        std::int64_t lastPts;
        int blocks;
        int tempo;
    };
    const Row rows[] = {
        {30, 1.0, 10000, 10000000, 300, {0, 33, 66, 100}, 9966667, 500, 100},
        {30, 2.0, 10000, 5000000, 150, {0, 66, 133, 200}, 4966667, 500, 200},
        // Tempo 100: no stretch, while times and total still use 0.995.
        {30, 0.995, 10000, 10050251, 302, {0, 33, 66, 99}, 10033333, 501, 100},
        {25, 1.0, 1000, 1000000, 25, {0, 40, 80}, 960000, 50, 100},
        {30, 0.5, 1000, 2000000, 60, {0, 16, 33, 50}, 1966667, 50, 50},
        {60, 1.5, 3000, 2000000, 120, {0, 25, 49}, 1983333, 150, 150},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.fps << " fps, speed " << row.speed << ", " << row.durationMs);
        const Walk walked = walk(row.fps, row.speed, row.durationMs);
        EXPECT_EQ(ExportClock(row.fps, row.speed, row.durationMs).total(), row.total);
        ASSERT_EQ(walked.pts.size(), row.frames);
        EXPECT_EQ(walked.pts.back(), row.lastPts);
        for (std::size_t i = 0; i < row.firstSources.size(); ++i)
            EXPECT_EQ(walked.sourceMs[i], row.firstSources[i]) << "frame " << i;
        EXPECT_EQ(walked.blocks, row.blocks);
        EXPECT_EQ(timing::tempoPercent(row.speed), row.tempo);
    }
}

TEST(ExportTiming, AudioBlocksRunUpToEachNextFrame) {
    // At 30 fps and speed 1 the blocks alternate 2, 2, 1 (20 ms blocks against 33.3 ms frames).
    EXPECT_EQ(walk(30, 1.0, 100).blocksPerFrame, (std::vector<int>{2, 2, 1}));
    // At speed 0.5 a block covers 40 ms of output: frame 5 (pts 166,667 up to 200,000) gets none, because
    // nearest(100,000 / 0.5) = 200,000 is not below the next frame's pts.
    const Walk slow = walk(30, 0.5, 200);
    ASSERT_GE(slow.blocksPerFrame.size(), 6u);
    EXPECT_EQ(slow.blocksPerFrame[5], 0);
    EXPECT_EQ(slow.blocks, 10);
}

TEST(ExportTiming, FramePtsRoundWithinEachSecond) {
    struct Row {
        std::int64_t n;
        int fps;
        std::int64_t pts;
    };
    for (const Row& row :
         {Row{0, 30, 0}, Row{1, 30, 33333}, Row{2, 30, 66667}, Row{29, 30, 966667}, Row{30, 30, 1000000},
          Row{31, 30, 1033333}, Row{1, 60, 16667}, Row{7, 24, 291667}, Row{3601, 30, 120033333}})
        EXPECT_EQ(timing::frameToPtsUsec(row.n, row.fps), row.pts) << row.n << " at " << row.fps;
}

TEST(ExportTiming, LevelsAndTexts) {
    EXPECT_EQ(timing::volumePercent(128), 100);
    EXPECT_EQ(timing::volumePercent(64), 50);
    EXPECT_EQ(timing::volumePercent(1), 1);
    EXPECT_EQ(timing::volumePercent(0), 0);
    EXPECT_EQ(timing::nearest(2.5), 3);
    EXPECT_EQ(timing::nearest(-2.5), -3);

    for (const char* path : {"/a/b.m4a", "b.mp3"})
        EXPECT_TRUE(timing::isAudioOnlyPath(path)) << path;
    for (const char* path : {"/a/b.mp4", "b.mov", "b.M4A", "m4a"})
        EXPECT_FALSE(timing::isAudioOnlyPath(path)) << path;
}

}  // namespace
