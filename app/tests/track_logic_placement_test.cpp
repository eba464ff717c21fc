// Placement of a slice on a track of a real project: gaps, the insertion window before the start (floored to
// the grid), the predecessor's end and 0 as lower bounds, chains of pushes that go only as far as needed,
// changes applied at once and returned in order (each followed by its transition refit), and one undo step
// that restores every start.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "track_logic_test_support.h"
#include "ui/widget/track/logic/slice_placement.h"
#include "undo/slice_pts_change.h"

namespace {

using namespace tracklogictest;

[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new modeltest::MediaCoreEnvironment);

// Stands in for the refit of the transitions at a moved slice's ends: records which slice it followed.
class RefitMark : public Change {
  public:
    RefitMark(std::string label, std::vector<std::string>& log) : label_(std::move(label)), log_(log) {}
    void execute() override { log_.push_back("do " + label_); }
    void undo() override { log_.push_back("undo " + label_); }
    const std::string& label() const { return label_; }

  private:
    std::string label_;
    std::vector<std::string>& log_;
};

struct Piece {
    const char* label;
    std::int64_t start;
    std::int64_t duration;
};

struct PlacementCase {
    const char* name;
    double pps;
    std::vector<Piece> track;                    // other slices, in list order
    Piece placed;                                // "X"
    std::map<std::string, std::int64_t> starts;  // every slice's start after the placement
    std::vector<std::string> moved;              // in the order of the changes
};

void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

class Placement : public ProjectFixture, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Placement, PushesLaterSlicesOnlyAsFarAsNeeded) {
    const PlacementCase& c = GetParam();
    const auto trackOf = track(EditTrackType::video);
    std::map<std::string, std::shared_ptr<EditSlice>> slices;
    for (const Piece& piece : c.track)
        slices[piece.label] =
            put(EditTrackType::video, kindSlice(piece.label, SliceKind::image, piece.start, piece.duration));
    auto placed =
        put(EditTrackType::video, kindSlice("X", SliceKind::image, c.placed.start, c.placed.duration));
    slices["X"] = placed;
    std::map<std::string, std::int64_t> before;
    for (const auto& [label, slice] : slices)
        before[label] = slice->start();

    std::vector<std::string> refitLog;
    SlicePlacement placement(*project_, c.pps, [&refitLog](const std::shared_ptr<EditSlice>& slice) {
        SlicePlacement::Changes refit;
        refit.push_back(std::make_unique<RefitMark>(slice->uuid().toStdString(), refitLog));
        return refit;
    });
    SlicePlacement::Changes changes = placement.place(placed, placed->start(), *trackOf);

    // Applied at once: later steps of the same release read the new starts.
    std::map<std::string, std::int64_t> after;
    for (const auto& [label, slice] : slices)
        after[label] = slice->start();
    EXPECT_EQ(after, c.starts);

    // Each start change is followed by the refit of the same slice, in the order the slices moved.
    ASSERT_EQ(changes.size(), 2 * c.moved.size());
    std::vector<std::string> order;
    for (std::size_t i = 0; i < changes.size(); i += 2) {
        EXPECT_NE(dynamic_cast<SlicePtsChange*>(changes[i].get()), nullptr) << i;
        const auto* mark = dynamic_cast<RefitMark*>(changes[i + 1].get());
        ASSERT_NE(mark, nullptr) << i;
        order.push_back(mark->label());
    }
    EXPECT_EQ(order, c.moved);

    // One undo step restores every start.
    ChangeStack::instance().addGroup(std::move(changes));
    for (const auto& [label, slice] : slices)
        EXPECT_EQ(slice->start(), c.starts.at(label)) << label << " after executing the step";
    ChangeStack::instance().undo();
    for (const auto& [label, slice] : slices)
        EXPECT_EQ(slice->start(), before.at(label)) << label << " after undo";
    std::vector<std::string> expectedLog;
    for (const std::string& label : c.moved)
        expectedLog.push_back("do " + label);
    for (auto label = c.moved.rbegin(); label != c.moved.rend(); ++label)
        expectedLog.push_back("undo " + *label);
    EXPECT_EQ(refitLog, expectedLog);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(
        PlacementCase{"IntoALargeEnoughGap",
                      100,
                      {{"A", 0, 1000}, {"B", 3000, 1000}},
                      {"X", 1500, 1000},
                      {{"A", 0}, {"B", 3000}, {"X", 1500}},
                      {}},
        PlacementCase{
            "IntoASmallGapPushesAChain",
            100,
            {{"A", 0, 1000}, {"B", 2000, 1000}, {"C", 3200, 500}, {"D", 3900, 600}, {"E", 6000, 500}},
            {"X", 1500, 1000},
            {{"A", 0}, {"B", 2500}, {"C", 3500}, {"D", 4000}, {"E", 6000}, {"X", 1500}},
            {"B", "C", "D"}},
        // 100 ms (10 px) after B's start, before its middle: 300 ms (30 px) earlier, pushing B.
        PlacementCase{"InsideTheWindowGoesBeforeTheSlice",
                      100,
                      {{"A", 0, 1000}, {"B", 2000, 1000}},
                      {"X", 2100, 1000},
                      {{"A", 0}, {"B", 2800}, {"X", 1800}},
                      {"X", "B"}},
        // At 25.6 px/s the window is 1171 ms: 3000 - 1171 = 1829 goes to the grid at 1800.
        PlacementCase{"WindowStartIsFlooredToTheGrid",
                      25.6,
                      {{"B", 2900, 2000}},
                      {"X", 3000, 500},
                      {{"B", 2900}, {"X", 1800}},
                      {"X"}},
        PlacementCase{"WindowStartStopsAtThePredecessorsEnd",
                      100,
                      {{"A", 0, 1950}, {"B", 2000, 1000}},
                      {"X", 2100, 500},
                      {{"A", 0}, {"B", 2450}, {"X", 1950}},
                      {"X", "B"}},
        PlacementCase{"WindowStartNeverBeforeZero",
                      100,
                      {{"B", 100, 2000}},
                      {"X", 200, 500},
                      {{"B", 500}, {"X", 0}},
                      {"X", "B"}},
        // B's middle is 2200.5: a start at 2200 lies before it.
        PlacementCase{"BeforeAnOddMiddleByHalfAMs",
                      100,
                      {{"B", 2000, 401}},
                      {"X", 2200, 500},
                      {{"B", 2400}, {"X", 1900}},
                      {"X", "B"}},
        PlacementCase{"AfterTheMiddleFollowsTheSlice",
                      100,
                      {{"B", 2000, 400}},
                      {"X", 2250, 500},
                      {{"B", 2000}, {"X", 2400}},
                      {"X"}},
        PlacementCase{"OverlappingThePredecessorMovesToItsEndAndPushes",
                      100,
                      {{"A", 0, 2000}, {"B", 2500, 1000}},
                      {"X", 1500, 1000},
                      {{"A", 0}, {"B", 3000}, {"X", 2000}},
                      {"X", "B"}},
        PlacementCase{"EqualStartsArePushedInListOrder",
                      100,
                      {{"B", 2000, 500}, {"C", 2000, 300}},
                      {"X", 1500, 1000},
                      {{"B", 2500}, {"C", 3000}, {"X", 1500}},
                      {"B", "C"}},
        PlacementCase{"AloneChangesNothing", 100, {}, {"X", 1500, 1000}, {{"X", 1500}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectFixture, PlacementRefitsNothingWithoutARefit) {
    const auto trackOf = track(EditTrackType::video);
    auto b = put(EditTrackType::video, kindSlice("B", SliceKind::image, 1000, 1000));
    auto x = put(EditTrackType::video, kindSlice("X", SliceKind::image, 500, 1000));
    const SlicePlacement::Changes changes = SlicePlacement(*project_, 100, {}).place(x, 500, *trackOf);
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(b->start(), 1500);
}

}  // namespace
