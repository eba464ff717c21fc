// The 30 fps time grid and the type enumerations: every function against the worked examples, the cursor's
// frame steps, and the frame arithmetic that keeps timeline gestures on their frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "drawable/edit_time.h"
#include "drawable/edit_types.h"

namespace {

using namespace cutloom;

// Pins the arithmetic between milliseconds and frames on a grid whose times run 0, 33, 66, 100,
// since a frame at 30 fps is not a whole number of milliseconds. A table of functions and worked
// results drives the one-argument conversions through a single parameterised test. The later tests
// combine functions and check that they agree: steps, span lengths and shifts must land on times
// that survive the trip to a frame index and back. The last test fixes enum values and texts.
struct GridCase {
    const char* function;
    std::function<std::int64_t(std::int64_t)> apply;
    std::vector<std::pair<std::int64_t, std::int64_t>> examples;  // argument -> result
};

// GoogleTest finds this overload by argument lookup and prints the function's name for a failing
// parameter.
void PrintTo(const GridCase& c, std::ostream* out) {
    *out << c.function;
}

class TimeGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(TimeGrid, GivesTheWorkedExamples) {
    for (const auto& [argument, expected] : GetParam().examples)
        EXPECT_EQ(GetParam().apply(argument), expected) << GetParam().function << "(" << argument << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Functions, TimeGrid,
    ::testing::Values(
        GridCase{
            "frameIndexOf",
            frameIndexOf,
            {{0, 0}, {33, 1}, {66, 2}, {67, 2}, {99, 3}, {100, 3}, {134, 4}, {1000, 30}, {32, 0}, {65, 1}}},
        GridCase{"timeOfFrame", timeOfFrame, {{0, 0}, {1, 33}, {2, 66}, {3, 100}, {31, 1033}, {30, 1000}}},
        GridCase{"snapToFrame", snapToFrame, {{65, 33}, {66, 66}, {98, 66}, {99, 100}, {0, 0}, {1999, 2000}}},
        GridCase{"mediaDurationToGrid",
                 mediaDurationToGrid,
                 {{10'010'000, 10'000},
                  {999, 0},
                  {1'000'000, 1000},
                  {100'000, 100},
                  {66'700, 33},
                  {66'000, 33},
                  {33'999, 0},
                  {34'000, 33}}},
        GridCase{"truncatingSnap", truncatingSnap, {{33, 0}, {66, 33}, {133, 100}, {100, 100}, {2000, 2000}}},
        GridCase{"cursorForDuration",
                 cursorForDuration,
                 {{0, 0}, {33, 33}, {34, 33}, {66, 66}, {67, 66}, {100, 100}, {140, 133}, {199, 166}}},
        GridCase{"gridFloor",
                 gridFloor,
                 {{32, 0}, {33, 33}, {65, 33}, {66, 66}, {99, 66}, {100, 100}, {132, 100}}},
        GridCase{"nearestFrame",
                 nearestFrame,
                 {{0, 0}, {33, 1}, {66, 2}, {99, 3}, {100, 3}, {132, 4}, {133, 4}, {134, 4}, {1000, 30}}}),
    [](const auto& info) { return std::string(info.param.function); });

TEST(TimeGridDisplay, FormatsFramesAsHoursMinutesSecondsAndFrame) {
    // 1830 frames are 61 seconds of 30, and 45 are one second and 15 frames. The last field counts
    // frames, not hundredths, and hours grow past two digits instead of wrapping.
    const std::vector<std::pair<std::int64_t, const char*>> cases{{0, "00:00:00,00"},
                                                                  {1830, "00:01:01,00"},
                                                                  {3600 * 30 + 29, "01:00:00,29"},
                                                                  {45, "00:00:01,15"},
                                                                  {100LL * 3600 * 30, "100:00:00,00"}};
    for (const auto& [frames, text] : cases)
        EXPECT_EQ(formatFrames(frames).toStdString(), text) << frames;
}

TEST(TimeGridSteps, NextAndPreviousFrameVisitTheirPositions) {
    std::vector<std::int64_t> forward{0};
    // Each step starts from the previous result, so a rounding error would carry on into the
    // following steps.
    for (int i = 0; i < 6; ++i)
        forward.push_back(nextFrameTime(forward.back(), 10'000));
    EXPECT_EQ(forward, (std::vector<std::int64_t>{0, 33, 66, 100, 133, 166, 200}));

    std::vector<std::int64_t> back{200};
    for (int i = 0; i < 6; ++i)
        back.push_back(previousFrameTime(back.back()));
    EXPECT_EQ(back, (std::vector<std::int64_t>{200, 166, 133, 100, 66, 33, 0})) << "grid times both ways";
    for (std::size_t i = 0; i < forward.size(); ++i)
        EXPECT_EQ(forward[i], back[back.size() - 1 - i]) << "the same times both ways";

    EXPECT_EQ(nextFrameTime(990, 1000), 1000) << "stops at the duration";
    // The next grid time after 980 is 1000, past the duration, so the result is the last grid time
    // within 999. That is 966, which lies before the cursor.
    EXPECT_EQ(nextFrameTime(980, 999), 966) << "a duration off the grid: its last frame";
    // Time 0 is the floor: the first frame's time and anything before it step back to 0.
    for (std::int64_t cursor : {0, 1, 20, 33})
        EXPECT_EQ(previousFrameTime(cursor), 0) << cursor;
    // From a cursor off the grid, both steps land on the grid.
    EXPECT_EQ(previousFrameTime(67), 33);
    EXPECT_EQ(nextFrameTime(67, 10'000), 100);
    // Every step from any grid time stays on the grid: a file holds it as it is.
    for (std::int64_t frame = 0; frame < 300; ++frame) {
        // The last time tried is 9966, far below the duration of 100'000, so the stop at the end
        // plays no part here.
        const std::int64_t time = timeOfFrame(frame);
        ASSERT_EQ(timeOfFrame(frameIndexOf(nextFrameTime(time, 100'000))), nextFrameTime(time, 100'000));
        ASSERT_EQ(timeOfFrame(frameIndexOf(previousFrameTime(time))), previousFrameTime(time));
    }
}

// A span of whole frames keeps its frames wherever it starts; its length in ms follows the 33/33/34 steps.
TEST(TimeGridSpans, LengthsOfFramesEndOnTheGrid) {
    for (std::int64_t start = 0; start < 300; ++start)
        for (std::int64_t frames = 0; frames < 10; ++frames) {
            // The length depends on the start: one frame from 0 lasts 33 ms, but one from 66 lasts
            // 34, ending at 100. Both lengths must still read back as one frame.
            const std::int64_t length = lengthOfFrames(timeOfFrame(start), frames);
            ASSERT_EQ(timeOfFrame(start) + length, timeOfFrame(start + frames));
            ASSERT_EQ(frameIndexOf(length), frames) << "a file stores the same frame count";
        }
}

TEST(TimeGridGestures, MovesCountWholeFramesAndKeepGridTimesOnTheirFrame) {
    for (std::int64_t frame = 0; frame < 3000; ++frame) {
        const std::int64_t time = timeOfFrame(frame);
        ASSERT_EQ(frameIndexOf(time), frame) << "a grid time is its own frame";
        ASSERT_EQ(shiftByFrames(time, 0), time) << "a zero move changes nothing";
        for (std::int64_t k : {1, 2, 3, 7, -1, -2, -5}) {
            // A shift below frame 0 stops at 0, so the distance moved would no longer be k.
            if (frame + k < 0) continue;
            const std::int64_t moved = shiftByFrames(time, k);
            // Measuring the move must give back the count that made it, for negative counts too.
            ASSERT_EQ(framesBetween(time, moved), k) << time << " by " << k;
            ASSERT_EQ(moved, timeOfFrame(frame + k));
            // A slice trimmed by k frames and one moved by k frames keep meeting exactly.
            ASSERT_EQ(shiftByFrames(shiftByFrames(time, k), -k), time);
        }
    }
    EXPECT_EQ(shiftByFrames(67, 0), 67) << "an off-grid cursor is not moved by a zero move";
    // 33 is frame 1, so five frames back would be frame -4.
    EXPECT_EQ(shiftByFrames(33, -5), 0) << "never below 0";
}

TEST(EditEnums, KeepTheirOrderAndTextForm) {
    // These numbers shift if an enumerator is inserted ahead of the ones checked.
    EXPECT_EQ(static_cast<int>(EditTrackType::text), 5);
    EXPECT_EQ(static_cast<int>(EditSliceType::transition), 6);
    EXPECT_EQ(static_cast<int>(EditMaterialType::subtitle), 5);
    EXPECT_EQ(toString(EditTrackType::video).toStdString(), "EditTrackType.video");
    EXPECT_EQ(toString(EditSliceType::transition).toStdString(), "EditSliceType.transition");
    EXPECT_EQ(toString(EditMaterialType::none).toStdString(), "EditMaterialType.none");
    EXPECT_EQ(trackTypeOf(EditSliceType::audio), EditTrackType::audio);
    // A transition belongs to no track type, so callers of trackTypeOf must expect unknow for it.
    EXPECT_EQ(trackTypeOf(EditSliceType::transition), EditTrackType::unknow);
}

}  // namespace
