// The track heads: hit boxes of the buttons and fold arrows, adding, removing and folding tracks with their
// undo steps (clicks on the widget), and the painted column probed: arrows with one or two tracks of a type,
// folded and hovered, plus and minus buttons.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drawable/edit_transition_slice.h"
#include "ui/widget/track/canvas/track_head_layout.h"
#include "ui/widget/track/canvas/track_head_widget.h"
#include "ui_timeline_support.h"
#include "undo/change_stack.h"

namespace cutloom {
namespace {

using namespace timelinetest;
using tracklogictest::kindSlice;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WidgetEnvironment);

constexpr double kWidth = 128;
const QColor kArrowUnfolded(0x40, 0x40, 0x40);
const QColor kArrowFolded(0xA6, 0xA6, 0xA6);
const QColor kArrowHovered(0x55, 0xD3, 0xF9);

class HeadsTest : public WidgetFixture {
  protected:
    TrackHeadWidget& head() {
        head_ = new TrackHeadWidget(
            *project(), viewport_, [this](QPointF delta) { pans_.push_back(delta); }, &root_);
        head_->resize(static_cast<int>(kWidth), 260);
        return *head_;
    }
    // The centre of a track's row in the head column.
    double centreOf(const std::shared_ptr<EditTrack>& track) const {
        const TrackHeadLayout layout(*project(), viewport_.offsetY(), kWidth);
        for (const HeadRow& row : layout.rows())
            if (row.track == track) return row.centre;
        ADD_FAILURE() << "track not shown";
        return 0;
    }
    int arrowPixels(const QImage& image, double centre, const QColor& colour) const {
        return pixelsNear(image, QRect(5, static_cast<int>(centre) - 6, 13, 13), colour, 40);
    }

    TrackHeadWidget* head_ = nullptr;
    std::vector<QPointF> pans_;
};

TEST_F(HeadsTest, FindsTheTrackOfAButtonOrFoldArrow) {
    const auto extra = addExtraTrack(EditTrackType::video);
    // Rows: default video 0..40 (centre 20), extra video 40..74 (57), default image 74..108 (91).
    const auto video = track(EditTrackType::video);
    const auto image = track(EditTrackType::image);
    struct Case {
        double offsetY, x, y;
        HeadTarget target;
        std::shared_ptr<EditTrack> expected;
    };
    const std::vector<Case> cases = {
        {0, 98, 0, HeadTarget::button, video},          // the box's top-left corner: e - 20, W - 30
        {0, 127.9, 29.9, HeadTarget::button, video},    // its far corner
        {0, 97.9, 20, HeadTarget::button, nullptr},     // left of the box
        {0, 128, 20, HeadTarget::button, nullptr},      // right of it
        {0, 110, 30, HeadTarget::button, nullptr},      // below the default's box, above the extra's (37)
        {0, 110, 37, HeadTarget::button, extra},        //
        {0, 110, 71, HeadTarget::button, image},        // 91 - 20
        {10, 110, -10, HeadTarget::button, video},      // scrolled by 10
        {0, 0, 8, HeadTarget::foldArrow, video},        // e - 12
        {0, 19.9, 31.9, HeadTarget::foldArrow, video},  // below e + 12
        {0, 20, 20, HeadTarget::foldArrow, nullptr},    // right of the arrow
        {0, 10, 57, HeadTarget::foldArrow, nullptr},    // extra tracks have no arrow
        {0, 10, 91, HeadTarget::foldArrow, nullptr},    // nor a type with one track
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offsetY << " " << c.x << "," << c.y);
        const TrackHeadLayout layout(*project(), c.offsetY, kWidth);
        EXPECT_EQ(layout.findTrackAtPos(c.x, c.y, c.target), c.expected);
    }
}

TEST_F(HeadsTest, AddsAndRemovesTracksAsUndoStepsAndFoldsOutsideUndo) {
    head();
    ChangeStack& stack = ChangeStack::instance();
    const auto video = track(EditTrackType::video);

    // The plus of the default track adds an extra track.
    click(*head_, {kWidth - 20, centreOf(video)});
    ASSERT_EQ(project()->getTrackCount(EditTrackType::video), 2);
    EXPECT_EQ(stack.undoCount(), 1u);
    const auto extra = track(EditTrackType::video, 1);

    // Folding hides it without an undo step; adding again unfolds first, so the new track shows.
    click(*head_, {10, centreOf(video)});
    EXPECT_TRUE(project()->isFolded(EditTrackType::video));
    EXPECT_EQ(stack.undoCount(), 1u);
    click(*head_, {kWidth - 20, centreOf(video)});
    EXPECT_FALSE(project()->isFolded(EditTrackType::video));
    EXPECT_EQ(project()->getTrackCount(EditTrackType::video), 3);
    EXPECT_EQ(stack.undoCount(), 2u);
    stack.undo();
    EXPECT_EQ(project()->getTrackCount(EditTrackType::video), 2);
    EXPECT_FALSE(project()->isFolded(EditTrackType::video)) << "the unfolding is not undone";

    // The minus of an extra track removes it with the transition joining its slices, as one step.
    auto left = put(EditTrackType::video, kindSlice("left", SliceKind::video, 0, 3000), 1);
    auto right = put(EditTrackType::video, kindSlice("right", SliceKind::video, 3000, 3000), 1);
    join(2000, 2000, left, right);
    const std::size_t before = stack.undoCount();
    click(*head_, {kWidth - 20, centreOf(extra)});
    EXPECT_EQ(project()->getTrackCount(EditTrackType::video), 1);
    EXPECT_TRUE(project()->transitions().empty());
    EXPECT_EQ(stack.undoCount(), before + 1);
    stack.undo();
    EXPECT_EQ(project()->getTrackCount(EditTrackType::video), 2);
    ASSERT_EQ(project()->transitions().size(), 1u);
    EXPECT_EQ(project()->transitions()[0]->leftSlice(), left);

    // The default track has no minus: its button adds.
    click(*head_, {kWidth - 20, centreOf(track(EditTrackType::text))});
    EXPECT_EQ(project()->getTrackCount(EditTrackType::text), 2);
}

TEST_F(HeadsTest, DragsPanInsteadOfClicking) {
    head();
    const double centre = centreOf(track(EditTrackType::video));
    press(*head_, {kWidth - 20, centre});
    moveTo(*head_, {kWidth - 40, centre + 5});
    moveTo(*head_, {kWidth - 50, centre + 5});
    release(*head_, {kWidth - 50, centre + 5});
    EXPECT_EQ(project()->getTrackCount(EditTrackType::video), 1) << "a drag is no click";
    ASSERT_EQ(pans_.size(), 2u);
    EXPECT_EQ(pans_[0], QPointF(-20, 5));
    EXPECT_EQ(pans_[1], QPointF(-10, 0));
}

TEST_F(HeadsTest, PaintsArrowsOnlyWithSeveralTracksFoldedAndHovered) {
    head();
    const auto video = track(EditTrackType::video);
    const double e = centreOf(video);
    QImage picture = grabWidget(*head_, "heads_one_track");
    EXPECT_TRUE(head_->iconsLoaded());
    EXPECT_EQ(arrowPixels(picture, e, kArrowUnfolded), 0);
    // The plus of a default track.
    EXPECT_EQ(picture.pixelColor(static_cast<int>(kWidth - 18), static_cast<int>(e + 3)), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(static_cast<int>(kWidth - 22), static_cast<int>(e)), QColor(Qt::black));
    // The type's icon stands left of the label.
    EXPECT_GT(pixelsNear(picture, QRect(31, static_cast<int>(e) - 9, 18, 18), QColor(Qt::white), 10), 0);
    EXPECT_LT(pixelsNear(picture, QRect(31, static_cast<int>(e) - 9, 18, 18), QColor(Qt::white), 10),
              18 * 18);

    const auto extra = addExtraTrack(EditTrackType::video);
    picture = grabWidget(*head_, "heads_two_tracks");
    EXPECT_GT(arrowPixels(picture, e, kArrowUnfolded), 3);
    // The extra track's minus, and no plus bar above it.
    const double ex = centreOf(extra);
    EXPECT_EQ(picture.pixelColor(static_cast<int>(kWidth - 18), static_cast<int>(ex)), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(static_cast<int>(kWidth - 18), static_cast<int>(ex - 3)), QColor(Qt::white));

    // The pointer over the arrow lights it; leaving puts it back.
    moveTo(*head_, {10, e}, Qt::NoButton);
    EXPECT_EQ(head_->hoveredTrack(), video);
    EXPECT_TRUE(video->hover());
    picture = grabWidget(*head_, "heads_hovered");
    EXPECT_GT(arrowPixels(picture, e, kArrowHovered), 3);
    EXPECT_EQ(arrowPixels(picture, e, kArrowUnfolded), 0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(head_, &leave);
    EXPECT_FALSE(video->hover());

    TrackHeadActions::toggleFold(*project(), EditTrackType::video);
    picture = grabWidget(*head_, "heads_folded");
    EXPECT_GT(arrowPixels(picture, e, kArrowFolded), 3);
    EXPECT_EQ(arrowPixels(picture, e, kArrowUnfolded), 0);
    // The folded track's row is gone: the image track follows the default video track.
    EXPECT_EQ(centreOf(track(EditTrackType::image)), 40 + 17);
}

}  // namespace
}  // namespace cutloom
