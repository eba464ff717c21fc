// Trims of a slice's ends on a real project: the shortest length, the neighbours on the track, the media's
// end and in-point, the grid (a drag of less than a frame changes nothing, edges move by whole frames), and
// a slice that is on no track.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "drawable/edit_time.h"
#include "track_logic_test_support.h"
#include "ui/widget/track/logic/slice_gesture_rules.h"
#include "ui/widget/track/logic/temp_edit_model.h"

namespace {

using namespace tracklogictest;

// Registered during static initialisation, because GoogleTest needs its environments before
// RUN_ALL_TESTS. GoogleTest owns and deletes the object, so the pointer is kept only to give the
// call a place at namespace scope.
[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new modeltest::MediaCoreEnvironment);

enum class End { left, right };

// One drag and the span it must give. The slice is held as a builder rather than a ready object
// because parameters are created before a fixture exists, and each test needs its slice in its own
// project.
struct TrimCase {
    const char* name;
    // Pixels per second of the timeline, which turns the drag into time: 3.3 px at 100 is 33 ms,
    // while 2 px at 1000 is only 2 ms.
    double pps;
    // The trimmed slice, put on the default track of its type by the case; neighbours likewise.
    std::function<std::shared_ptr<EditSlice>(ProjectFixture&)> build;
    End end;
    // Pointer travel in pixels, positive to the right for both ends, so a positive value lengthens
    // a right trim and shortens a left one.
    double dx;
    // Expected provisional span in milliseconds. Right trims keep the slice's start; in left trims
    // start plus duration must still equal the old end.
    std::int64_t startPts;
    std::int64_t duration;
};

// GoogleTest finds this by overload when it reports a parameter; without it the struct would be
// dumped as raw bytes.
void PrintTo(const TrimCase& c, std::ostream* out) {
    *out << c.name;
}

// The builders are free lambdas, so put is made public here. They receive a ProjectFixture and
// cast it down to Trims, which is valid only because the test below passes itself; a builder must
// not be run with another fixture.
class Trims : public ProjectFixture, public ::testing::WithParamInterface<TrimCase> {
  public:
    using ProjectFixture::put;
};

TEST_P(Trims, GiveTheProvisionalSpan) {
    const TrimCase& c = GetParam();
    const std::shared_ptr<EditSlice> slice = c.build(*this);
    // Copied before the drag, since the slice is shared with the project and a rule that wrote to
    // it would otherwise be compared with itself.
    const std::int64_t start = slice->start();
    const std::int64_t duration = slice->duration();
    // Snapping is off so that the expected numbers come from the grid and the limits alone.
    const SliceGestureRules rules(*project_, facts_, c.pps, Snapping::off);
    TempEditModel temp;
    temp.isEditing = true;
    temp.slice = slice;
    // The provisional span begins as the slice's present one, as at the start of a drag.
    temp.startPts = slice->start();
    temp.duration = slice->duration();
    if (c.end == End::left)
        rules.moveLeftBar(*slice, c.dx, temp);
    else
        rules.moveRightBar(*slice, c.dx, temp);
    EXPECT_EQ(temp.startPts, c.startPts);
    EXPECT_EQ(temp.duration, c.duration);
    // The project is not touched while the pointer moves.
    EXPECT_EQ(slice->start(), start);
    EXPECT_EQ(slice->duration(), duration);
}

// One slice on the video track.
std::function<std::shared_ptr<EditSlice>(ProjectFixture&)> alone(
    std::function<std::shared_ptr<EditSlice>()> make) {
    // The maker is captured by value because the returned function runs long after this call has
    // ended.
    return [make](ProjectFixture& f) {
        auto slice = make();
        static_cast<Trims&>(f).put(EditTrackType::video, slice);
        return slice;
    };
}

// The slice on the video track between two neighbours: one ending at `previousEnd`, one starting at
// `nextStart`.
std::function<std::shared_ptr<EditSlice>(ProjectFixture&)> between(
    std::int64_t previousEnd, std::int64_t nextStart, std::function<std::shared_ptr<EditSlice>()> make) {
    return [=](ProjectFixture& f) {
        auto& fixture = static_cast<Trims&>(f);
        // Starts at 0, so its duration is also its end.
        fixture.put(EditTrackType::video, kindSlice("previous", SliceKind::image, 0, previousEnd));
        auto slice = fixture.put(EditTrackType::video, make());
        fixture.put(EditTrackType::video, kindSlice("next", SliceKind::image, nextStart, 500));
        return slice;
    };
}

std::shared_ptr<EditSlice> image(std::int64_t start, std::int64_t duration) {
    return kindSlice("s", SliceKind::image, start, duration);
}

INSTANTIATE_TEST_SUITE_P(
    Right, Trims,
    ::testing::Values(
        // 2 ms: frameFloor (the floor of clicks and drops) would cut the end at 66 to 33.
        TrimCase{"LessThanAFrameKeepsAnEndAt66", 1000, alone([] { return image(0, 66); }), End::right, 2, 0,
                 66},
        TrimCase{"OneFrameLonger", 100, alone([] { return image(0, 1000); }), End::right, 3.3, 0, 1033},
        TrimCase{"OneMsShorterIsOneFrameShorter", 100, alone([] { return image(0, 1000); }), End::right, -0.1,
                 0, 966},
        TrimCase{"ShortestIs400MsAt25_6", 25.6, alone([] { return image(0, 2000); }), End::right, -1000, 0,
                 400},
        TrimCase{"ShortestFromAStartAt33", 100, alone([] { return image(33, 2000); }), End::right, -1000, 33,
                 100},
        TrimCase{"StopsExactlyAtTheNextSlice", 100, between(500, 1500, [] { return image(500, 500); }),
                 End::right, 100, 500, 1000},
        TrimCase{"MeetsANextSliceOffTheGrid", 100, between(500, 1550, [] { return image(500, 500); }),
                 End::right, 100, 500, 1050},
        TrimCase{"StopsAtTheMediaEndLessTheInPoint", 100,
                 alone([] { return videoSlice("s", 0, 1000, 3000, 1000); }), End::right, 500, 0, 2000},
        TrimCase{"MediaEndOffTheGridIsFloored", 100, alone([] { return videoSlice("s", 0, 1000, 2050); }),
                 End::right, 500, 0, 2033},
        TrimCase{"EndInsideTheLastMediaFrameStays", 100, alone([] { return videoSlice("s", 0, 2040, 2050); }),
                 End::right, 100, 0, 2040},
        TrimCase{"SlicePastItsMediaIsCutBackOnTheGrid", 100,
                 alone([] { return videoSlice("s", 0, 3000, 2050); }), End::right, 10, 0, 2033},
        TrimCase{"MediaLimitWinsOverTheShortest", 25.6, alone([] { return videoSlice("s", 0, 300, 300); }),
                 End::right, -100, 0, 300},
        TrimCase{"VideoWithoutMediaInformationNeverGrows", 100,
                 alone([] { return kindSlice("s", SliceKind::video, 0, 1000); }), End::right, 100, 0, 1000},
        TrimCase{"VideoWithoutMediaInformationShrinks", 100,
                 alone([] { return kindSlice("s", SliceKind::video, 0, 1000); }), End::right, -20, 0, 800},
        TrimCase{"AudioWithoutMediaInformationStopsAtOneSecond", 100,
                 alone([] { return kindSlice("s", SliceKind::audio, 0, 500); }), End::right, 500, 0, 1000},
        TrimCase{"AudioStopsAtItsMediaEnd", 100, alone([] {
                     auto s = kindSlice("s", SliceKind::audio, 0, 500);
                     // The media length is in microseconds, so this is 4000 ms. The drag asks for
                     // 500 + 10000 ms and is held at 4000.
                     s->facts.media = SliceMedia{4'000'000, 0, 0};
                     return s;
                 }),
                 End::right, 1000, 0, 4000},
        TrimCase{"StickerStopsAtItsAnimationLength", 100, alone([] {
                     auto s = kindSlice("s", SliceKind::sticker, 0, 500);
                     // In milliseconds, unlike the media length above.
                     s->facts.sourceDuration = 1500;
                     return s;
                 }),
                 End::right, 1000, 0, 1500},
        TrimCase{"ImageGrowsFreely", 100, alone([] { return image(0, 1000); }), End::right, 100, 0, 2000},
        TrimCase{"ANextSliceAtTheSameStartLeavesTheLength", 100,
                 [](ProjectFixture& f) {
                     auto& fixture = static_cast<Trims&>(f);
                     auto slice = fixture.put(EditTrackType::video, image(500, 500));
                     // Both slices start at 500. The drag asks for 1500 ms, but the length must
                     // stay 500.
                     fixture.put(EditTrackType::video, kindSlice("other", SliceKind::image, 500, 500));
                     return slice;
                 },
                 End::right, 100, 500, 500},
        TrimCase{"OnNoTrackNoNeighbourStopsIt", 100,
                 [](ProjectFixture& f) {
                     auto& fixture = static_cast<Trims&>(f);
                     fixture.put(EditTrackType::video, kindSlice("next", SliceKind::image, 1000, 500));
                     // Returned without being put on a track, so the slice at 1000 does not hold
                     // the end, which goes on to 2000.
                     return image(500, 500);
                 },
                 End::right, 100, 500, 1500}),
    [](const auto& info) { return std::string(info.param.name); });

// Each case keeps the old end. For example, -0.5 px at 100 px/s is -5 ms: 1000 becomes 995, which
// falls back to the frame at 966, and the duration grows to 1034. An in-point of 250 allows a
// start of 1750 at the earliest; the first frame time from there is 1766, leaving 1234.
INSTANTIATE_TEST_SUITE_P(
    Left, Trims,
    ::testing::Values(
        TrimCase{"LessThanAFrameKeepsAStartAt33", 1000, alone([] { return image(33, 1000); }), End::left, 2,
                 33, 1000},
        TrimCase{"NegativeDistanceTruncatesTowardZero", 100, alone([] { return image(1000, 1000); }),
                 End::left, -0.5, 966, 1034},
        TrimCase{"KeepsTheEndAndMovesByWholeFrames", 100, alone([] { return image(1000, 1000); }), End::left,
                 6.6, 1066, 934},
        TrimCase{"InPointZeroCannotGrowLeft", 100, alone([] { return videoSlice("s", 2000, 1000, 10'000); }),
                 End::left, -100, 2000, 1000},
        TrimCase{"OneSecondRightRaisesTheStart", 100,
                 alone([] { return videoSlice("s", 2000, 3000, 10'000); }), End::left, 100, 3000, 2000},
        TrimCase{"GrowsLeftUntilTheInPointIsZero", 100,
                 alone([] { return videoSlice("s", 2000, 1000, 10'000, 500); }), End::left, -200, 1500, 1500},
        TrimCase{"AnInPointOffTheGridStopsOnTheGridInsideTheMedia", 100,
                 alone([] { return videoSlice("s", 2000, 1000, 10'000, 250); }), End::left, -200, 1766, 1234},
        TrimCase{"StopsExactlyAtThePreviousSlice", 100, between(1500, 5000, [] { return image(2000, 1000); }),
                 End::left, -100, 1500, 1500},
        TrimCase{"MeetsAPreviousSliceOffTheGrid", 100, between(1550, 5000, [] { return image(2000, 1000); }),
                 End::left, -100, 1550, 1450},
        TrimCase{"ShortestIs400MsAt25_6", 25.6, alone([] { return image(0, 2000); }), End::left, 5000, 1600,
                 400},
        TrimCase{"NeverBeforeZero", 100, alone([] { return image(500, 1000); }), End::left, -500, 0, 1500},
        TrimCase{"OnNoTrackNoNeighbourStopsIt", 100,
                 [](ProjectFixture& f) {
                     auto& fixture = static_cast<Trims&>(f);
                     fixture.put(EditTrackType::video, kindSlice("previous", SliceKind::image, 0, 1500));
                     // Also on no track: the start passes the other slice's end at 1500 and
                     // reaches 1000.
                     return image(2000, 1000);
                 },
                 End::left, -100, 1000, 2000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectFixture, TrimEdgesLandOnTheGridForEveryPointerPosition) {
    auto slice = put(EditTrackType::video, kindSlice("s", SliceKind::image, 3000, 3000));
    const SliceGestureRules rules(*project_, facts_, 25.6, Snapping::off);
    // At 25.6 px/s a step is about 14 ms, less than half a frame, so pointer positions between
    // frame times are tried too. The ends of the sweep are about 4690 ms away, more than the
    // slice's 3000, so both bars also run into the shortest length and the left one into zero.
    for (double dx = -120; dx <= 120; dx += 0.37) {
        TempEditModel temp;
        rules.moveRightBar(*slice, dx, temp);
        const std::int64_t end = 3000 + temp.duration;
        // Only a time on the grid survives the way to a frame index and back; one between two
        // frames would return as a frame's time.
        ASSERT_EQ(timeOfFrame(frameIndexOf(end)), end) << dx;
        ASSERT_GE(temp.duration, 400) << dx;
        // The same temp still holds the right trim's result. The fixed end of 6000 checked below
        // shows that the left trim works from the slice and not from that leftover.
        rules.moveLeftBar(*slice, dx, temp);
        ASSERT_EQ(timeOfFrame(frameIndexOf(temp.startPts)), temp.startPts) << dx;
        ASSERT_EQ(temp.startPts + temp.duration, 6000) << dx;
        ASSERT_GE(temp.duration, 400) << dx;
    }
}

TEST(TimeEdges, AreTheNeighboursOnTheSameTrack) {
    EditTrack track(TrackRole::Default, nullptr, EditTrackType::video);
    auto a = kindSlice("a", SliceKind::image, 0, 1000);
    auto b = kindSlice("b", SliceKind::image, 1500, 500);
    auto c = kindSlice("c", SliceKind::image, 3000, 500);
    // Added last but lying between b and c, so the edges must follow time and not the order of
    // adding.
    auto d = kindSlice("d", SliceKind::image, 2500, 200);
    for (const auto& s : {a, b, c, d})
        track.addEditSlice(s);
    EXPECT_EQ(SliceGestureRules::startTimeEdge(track, *b), 1000);
    EXPECT_EQ(SliceGestureRules::endTimeEdge(track, *b), 2500);
    // -1 stands for no neighbour on that side; 0 could not, being a real time on the track.
    EXPECT_EQ(SliceGestureRules::startTimeEdge(track, *a), -1);
    EXPECT_EQ(SliceGestureRules::endTimeEdge(track, *c), -1);
    // The end of d, 2500 + 200, and not b's end at 2000.
    EXPECT_EQ(SliceGestureRules::startTimeEdge(track, *c), 2700);
}

}  // namespace
