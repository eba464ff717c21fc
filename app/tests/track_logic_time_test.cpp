// Time and pixels of the timeline: px2time's truncation, the two floors (the two-truncation floor of clicks
// and drops, which moves 33 and 66 to the frame before, and the grid floor of gestures, which keeps grid
// times), the rounding up of the shortest trim, and the moves of spans by frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "drawable/edit_time.h"
#include "ui/widget/track/logic/timeline_time.h"

namespace {

using namespace cutloom;

// A time in ms with the result of both floors. Grid times are frame starts at 30 frames per second
// cut to whole ms: 0, 33, 66, 100, 133 and so on.
struct FloorCase {
    std::int64_t time;
    // Cuts twice, to a frame number and back to ms: 66 ms is 1.98 frames, cut to 1, which gives
    // 33. Negative times go toward zero, so -50 becomes -33.
    std::int64_t truncated;  // frameFloor: clicks and drops
    // Keeps 33 and 66 as they are, and gives 0 for negative times.
    std::int64_t grid;       // floorToGrid: gestures
};

void PrintTo(const FloorCase& c, std::ostream* out) {
    *out << c.time;
}

class Floors : public ::testing::TestWithParam<FloorCase> {};

TEST_P(Floors, TruncatingFloorDropsGridTimesAndGridFloorKeepsThem) {
    EXPECT_EQ(frameFloor(GetParam().time), GetParam().truncated);
    EXPECT_EQ(floorToGrid(GetParam().time), GetParam().grid);
}

INSTANTIATE_TEST_SUITE_P(Times, Floors,
                         ::testing::Values(FloorCase{33, 0, 33}, FloorCase{66, 33, 66}, FloorCase{99, 66, 66},
                                           FloorCase{50, 33, 33}, FloorCase{70, 66, 66},
                                           FloorCase{1000, 1000, 1000}, FloorCase{133, 100, 133},
                                           FloorCase{1966, 1933, 1966}, FloorCase{0, 0, 0},
                                           FloorCase{-50, -33, 0}, FloorCase{-1000, -1000, 0}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so -50 is
                             // named "minus50".
                             const std::int64_t t = info.param.time;
                             return (t < 0 ? "minus" : "") + std::to_string(t < 0 ? -t : t);
                         });

// Checks each ms of the first five seconds against the definitions rather than a table. Three
// frames last exactly 100 ms, so the pattern repeats with each 100 ms, and multiples of 100
// survive both floors.
TEST(FloorsEverywhere, DifferOnlyAtGridTimesEndingIn33Or66) {
    for (std::int64_t t = 0; t <= 5000; ++t) {
        const std::int64_t grid = floorToGrid(t);
        // The largest grid time at or below t.
        ASSERT_LE(grid, t);
        // A time is on the grid when going to its frame number and back returns it unchanged. With
        // the next grid time above t, this makes the result the largest one not above t.
        ASSERT_EQ(timeOfFrame(frameIndexOf(grid)), grid) << t;
        ASSERT_GT(timeOfFrame(frameIndexOf(grid) + 1), t) << t;
        const bool gridTimeAt33Or66 = t % 100 == 33 || t % 100 == 66;
        const std::int64_t expected = gridTimeAt33Or66 ? timeOfFrame(frameIndexOf(t) - 1) : grid;
        ASSERT_EQ(frameFloor(t), expected) << t;
        ASSERT_GE(ceilToGrid(t), t);
        ASSERT_EQ(timeOfFrame(frameIndexOf(ceilToGrid(t))), ceilToGrid(t)) << t;
        // The rounded-up time must be the smallest grid time not below t, so the frame before it
        // has to lie under t: 34 goes to 66, and 33 is less than 34. At t = 0 there is no frame
        // before, so the check is left out.
        if (ceilToGrid(t) > 0) {
            ASSERT_LT(timeOfFrame(frameIndexOf(ceilToGrid(t)) - 1), t) << t;
        }
    }
}

// Distances are cut toward zero in both directions, so a drag to the left covers as many ms as the
// same drag to the right. Half a pixel at 25.6 px/s is 19.53 ms and gives 19 or -19.
TEST(PixelsAndTime, MapsTimeToCanvasXAndTruncatesDistancesTowardZero) {
    EXPECT_DOUBLE_EQ(timeToX(1000, 25.6, 0), 25.6);
    EXPECT_DOUBLE_EQ(timeToX(2500, 100, 30), 220);
    EXPECT_EQ(px2time(10, 25.6), 390);    // 390.625
    EXPECT_EQ(px2time(-10, 25.6), -390);  // not -391
    EXPECT_EQ(px2time(-0.5, 25.6), -19);
    EXPECT_EQ(px2time(-0.02, 25.6), 0);
    EXPECT_EQ(px2time(30, 25.6), 1171);
    EXPECT_EQ(px2time(1, 1000), 1);
}

// The limit is the longer of 30 ms and the time of 10 px, counted in whole frames rounded up, so
// it grows as the timeline is zoomed out.
TEST(ShortestTrim, IsThirtyMsAndTenPixelsRoundedUpToWholeFrames) {
    EXPECT_EQ(roundUpToFrames(390), 400);
    // 34 ms need two frames, 66.67 ms, and the result is rounded up to 67. It is a length that
    // covers those frames, not a grid time, which would be 66.
    EXPECT_EQ(roundUpToFrames(34), 67);
    EXPECT_EQ(roundUpToFrames(1000), 1000);
    EXPECT_EQ(shortestTrimFrames(25.6), 12);  // 10 px = 390 ms -> 12 frames = 400 ms
    EXPECT_EQ(timeOfFrame(shortestTrimFrames(25.6)), 400);
    EXPECT_EQ(shortestTrimFrames(1000), 1);  // 10 px = 10 ms: 30 ms rules, one frame
    EXPECT_EQ(shortestTrimFrames(100), 3);   // 100 ms
}

// A span in ms, the distance to move it in ms, and the span expected after the move.
struct MoveCase {
    const char* name;
    TimeSpan span;
    std::int64_t dt;
    TimeSpan expected;
};

void PrintTo(const MoveCase& c, std::ostream* out) {
    *out << c.name;
}

class SpanMoves : public ::testing::TestWithParam<MoveCase> {};

// The moved start decides the number of frames, and both edges then move by that number. Adding ms
// to each edge would leave the grid: {0, 66} moved by 66 would end at 132, while two frames put
// the end at 133.
TEST_P(SpanMoves, MoveBothEdgesByTheSameFrames) {
    EXPECT_EQ(moveSpan(GetParam().span, GetParam().dt), GetParam().expected);
}

// A move of -1 from 100 gives 99, which lies in the frame at 66, so the span goes one whole frame
// back. A start of 67 moved by 10 stays in its frame and the span is returned as it was, not
// snapped to 66; moved by 40 it reaches 107, one frame on, and both edges land on the grid at 100
// and 200.
INSTANTIATE_TEST_SUITE_P(Cases, SpanMoves,
                         ::testing::Values(MoveCase{"ZeroMoveAt33", {33, 66}, 0, {33, 66}},
                                           MoveCase{"SubFrameMoveAt66", {66, 166}, 2, {66, 166}},
                                           MoveCase{"TwoFramesRight", {0, 66}, 66, {66, 133}},
                                           MoveCase{"OneFrameRight", {100, 200}, 33, {133, 233}},
                                           MoveCase{"OneMsLeftIsOneFrameBack", {100, 200}, -1, {66, 166}},
                                           MoveCase{
                                               "NegativeBeyondZeroStopsAtZero", {100, 200}, -5000, {0, 100}},
                                           MoveCase{"OffGridStartStaysInItsFrame", {67, 167}, 10, {67, 167}},
                                           MoveCase{"OffGridStartMovesByFrames", {67, 167}, 40, {100, 200}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpanMovesEverywhere, KFramesMoveBothEdgesKFrames) {
    // k starts at -first so that the start reaches 0 but never passes it; beyond that the stop at
    // zero would make the move shorter than k frames.
    for (std::int64_t first = 0; first < 9; ++first)
        for (std::int64_t length = 1; length < 7; ++length)
            for (std::int64_t k = -first; k <= 6; ++k) {
                const TimeSpan span{timeOfFrame(first), timeOfFrame(first + length)};
                // Frames are 33 or 34 ms apart on the grid, so the distance is taken between two
                // grid times: one frame from 0 is 33 ms, one frame from 66 is 34 ms.
                const std::int64_t dt = timeOfFrame(first + k) - span.start;
                const TimeSpan moved = moveSpan(span, dt);
                ASSERT_EQ(frameIndexOf(moved.start), first + k) << first << " " << length << " " << k;
                ASSERT_EQ(frameIndexOf(moved.end), first + length + k) << first << " " << length << " " << k;
                ASSERT_EQ(moved.start, timeOfFrame(first + k));
                ASSERT_EQ(moved.end, timeOfFrame(first + length + k));
            }
}

// Both functions keep the length of 1000 ms and replace the position. An end at 1000 puts the
// start at exactly 0, which is allowed; an end at 980 would put it at -20, so there is no result
// instead of a shortened or shifted span.
TEST(SpanEndingAt, RefusesAStartBeforeZero) {
    EXPECT_EQ(spanEndingAt({1000, 2000}, 3000), (TimeSpan{2000, 3000}));
    EXPECT_EQ(spanEndingAt({1000, 2000}, 1000), (TimeSpan{0, 1000}));
    EXPECT_FALSE(spanEndingAt({1000, 2000}, 980).has_value());
    EXPECT_EQ(spanStartingAt({1000, 2000}, 1966), (TimeSpan{1966, 2966}));
}

}  // namespace
