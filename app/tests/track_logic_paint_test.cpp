// Paint records of the timeline canvas on a real project: culling at each canvas edge, the fill by kind and
// hover and the tint of drop candidates, the kind fields and thumbnail sizes, transition marks, what a trim
// in progress shows, the media list for waveforms, and the overlay geometry (frames, cursor, guide, boxes).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "track_logic_test_support.h"
#include "ui/widget/track/logic/highlight_colors.h"
#include "ui/widget/track/logic/paint_list_builder.h"
#include "ui/widget/track/logic/temp_edit_model.h"
#include "ui/widget/track/logic/timeline_overlay.h"
#include "ui/widget/track/logic/timeline_palette.h"
#include "ui/widget/track/logic/track_rows.h"
#include "ui/widget/track/logic/transition_drop.h"

namespace {

using namespace tracklogictest;
namespace palette = timeline_palette;

// The initializer runs before main, so the environment is registered before the tests start.
// GoogleTest takes ownership of the pointer, so nothing here may delete it. The variable exists
// only to make the registration happen, which is why it is marked as possibly unused.
[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new modeltest::MediaCoreEnvironment);

// 100 px per second: 1 px is 10 ms.
constexpr double kPps = 100;

// Tests set temp_, touch_ and view_ directly and then ask for records. Nothing is cached in the
// fixture, so a change to a member or to the project shows in the next call to paint or recordOf.
class PaintFixture : public ProjectFixture {
  protected:
    // A new builder is made on each call from the current members. The two selection states give
    // separate lists, and a caller that names none gets the unselected slices.
    std::vector<SlicePaintData> paint(SliceSelection selection = SliceSelection::unselected) const {
        return PaintListBuilder(*project_, temp_, touch_, facts_, view_).build(selection);
    }
    // The one record of the slice, failing when there is none.
    SlicePaintData recordOf(const std::shared_ptr<EditSlice>& slice) const {
        // The list to search follows the slice's own flag at the time of the call, so a test may
        // select or deselect a slice between two calls and still find its record.
        const SliceSelection selection =
            slice->selected() ? SliceSelection::selected : SliceSelection::unselected;
        for (const SlicePaintData& data : paint(selection))
            if (data.slice == slice) return data;
        // This failure is not fatal. The caller gets a default record and goes on, so further
        // mismatches after this message are usually consequences of the missing record.
        ADD_FAILURE() << "no record of " << modeltest::labelOf(slice);
        return {};
    }
    // Keeps the order of the records, so comparing the result with a list of labels also checks
    // the painting order.
    std::vector<std::string> labels(const std::vector<SlicePaintData>& records) const {
        std::vector<std::string> out;
        for (const SlicePaintData& data : records)
            out.push_back(modeltest::labelOf(data.slice));
        return out;
    }

    TempEditModel temp_;
    TouchMode touch_ = TouchMode::none;
    // The values are pixels per second, horizontal scroll, vertical scroll, width and height. With
    // this default, a slice from 1000 to 2000 ms lies at x 100 to 200.
    TimelineView view_{kPps, 0, 0, 500, 300};
};

// Culling: the video default row is [0, 40) on the canvas before scrolling, its slice box [0.4, 39.6].
struct CullCase {
    // Also serves as the suffix of the test name, so within one suite it must be unique and hold
    // only letters, digits and underscores.
    const char* name;
    std::int64_t start;
    std::int64_t duration;
    TimelineView view;
    bool shown;
};

// GoogleTest finds this overload through the namespace of the parameter type and prints the case
// name in failure messages. Without it the parameter would be shown as raw bytes.
void PrintTo(const CullCase& c, std::ostream* out) {
    *out << c.name;
}

class Culling : public PaintFixture, public ::testing::WithParamInterface<CullCase> {};

// The project holds a single slice, so the number of records alone tells whether it was culled.
TEST_P(Culling, DropsSlicesWhollyOutsideTheCanvas) {
    view_ = GetParam().view;
    put(EditTrackType::video, kindSlice("s", SliceKind::image, GetParam().start, GetParam().duration));
    EXPECT_EQ(paint().size(), GetParam().shown ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, Culling,
    ::testing::Values(CullCase{"RightEdgeUnderOnePixel", 0, 9, {kPps, 0, 0, 500, 300}, false},
                      CullCase{"RightEdgeAtOnePixel", 0, 10, {kPps, 0, 0, 500, 300}, true},
                      CullCase{"ScrolledLeftOfOnePixel", 1000, 1000, {kPps, 199.1, 0, 500, 300}, false},
                      CullCase{"ScrolledToOnePixel", 1000, 1000, {kPps, 199, 0, 500, 300}, true},
                      CullCase{"LeftEdgeAtCanvasWidth", 5000, 1000, {kPps, 0, 0, 500, 300}, true},
                      CullCase{"LeftEdgeBeyondCanvasWidth", 5010, 1000, {kPps, 0, 0, 500, 300}, false},
                      CullCase{"BottomAboveOnePixel", 0, 1000, {kPps, 0, 38.65, 500, 300}, false},
                      CullCase{"BottomBelowOnePixel", 0, 1000, {kPps, 0, 38.55, 500, 300}, true},
                      CullCase{"TopBelowCanvasHeight", 0, 1000, {kPps, 0, 0, 500, 0.35}, false},
                      CullCase{"TopAboveCanvasHeight", 0, 1000, {kPps, 0, 0, 500, 0.45}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Kind fields, fills and thumbnails of one slice on the default track of its type.
struct KindCase {
    const char* name;
    EditTrackType track;
    // A factory and not a finished slice: the test body calls it, so the slice is created after
    // the global environment is set up and no slice is shared between tests.
    std::function<std::shared_ptr<KindSlice>()> make;
    PaintType paintType;
    const char* path;
    bool hasMedia;
    // Independent of hasMedia: a loaded image, a text and a running recording are valid without
    // any media information.
    bool isValid;
    std::int64_t offset;
    const char* shownName;
    int thumbWidth;
    int thumbHeight;
    Rgba fill;
    Rgba hoveredFill;
};

void PrintTo(const KindCase& c, std::ostream* out) {
    *out << c.name;
}

// The slice is 2000 ms long in every case, which is the duration the test expects. The callback
// adds only what sets the case apart; everything it leaves alone keeps the default of a new slice.
std::shared_ptr<KindSlice> withFacts(SliceKind kind, const std::function<void(KindSlice&)>& fill) {
    auto slice = kindSlice("k", kind, 0, 2000);
    fill(*slice);
    return slice;
}

class KindFields : public PaintFixture, public ::testing::WithParamInterface<KindCase> {};

// The record is taken twice, before and after hovering. No edit is in progress and the slice is
// not selected, so the first color is the plain fill and the second differs through the hover flag
// alone.
TEST_P(KindFields, FollowTheKindTable) {
    const KindCase& c = GetParam();
    auto slice = put(c.track, c.make());
    SlicePaintData data = recordOf(slice);
    EXPECT_EQ(data.paintType, c.paintType);
    EXPECT_EQ(data.path.toStdString(), c.path);
    EXPECT_EQ(data.mediaInfo.has_value(), c.hasMedia);
    EXPECT_EQ(data.isValid, c.isValid);
    EXPECT_EQ(data.offset, c.offset);
    EXPECT_EQ(data.name.toStdString(), c.shownName);
    EXPECT_EQ(data.thumbWidth, c.thumbWidth);
    EXPECT_EQ(data.thumbHeight, c.thumbHeight);
    EXPECT_EQ(data.duration, 2000);
    EXPECT_EQ(data.color, c.fill);
    slice->setHover(true);
    EXPECT_EQ(recordOf(slice).color, c.hoveredFill);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, KindFields,
    ::
        testing::
            Values(KindCase{"VideoWithMedia", EditTrackType::video,
                            [] {
                                return withFacts(SliceKind::video, [](KindSlice& s) {
                                    s.facts.path = "/m/a.mp4";
                                    s.facts.name = "a.mp4";
                                    // The first value is a duration in microseconds, so this is
                                    // ten seconds of media, while slice times and offsets are in
                                    // milliseconds.
                                    s.facts.media = SliceMedia{10'000'000, 1920, 1080};
                                    // The thumbnail is 34 px high on the 40 px video row and keeps
                                    // the picture's proportions: 34 * 1920 / 1080 = 60.4, cut to
                                    // 60.
                                    s.facts.pictureSize = PictureSize{1920, 1080};
                                    s.setOffset(500);
                                });
                            },
                            PaintType::video, "/m/a.mp4", true, true, 500, "a.mp4", 60, 34,
                            palette::kPictureSlice, palette::kPictureSliceHovered},
                   KindCase{"VideoWithoutMediaInformation", EditTrackType::video,
                            [] {
                                return withFacts(SliceKind::video, [](KindSlice& s) {
                                    s.facts.path = "/m/gone.mp4";
                                    s.facts.name = "gone.mp4";
                                    // An empty picture must give a 0 by 0 thumbnail, since there
                                    // are no proportions to scale by. The slice is invalid for
                                    // another reason: it has no media information.
                                    s.facts.pictureSize = PictureSize{0, 0};
                                });
                            },
                            PaintType::video, "/m/gone.mp4", false, false, 0, "gone.mp4", 0, 0,
                            palette::kPictureSlice, palette::kPictureSliceHovered},
                   KindCase{"ImageLoaded", EditTrackType::image,
                            [] {
                                return withFacts(SliceKind::image, [](KindSlice& s) {
                                    s.facts.path = "/m/p.png";
                                    s.facts.name = "p.png";
                                    // For an image this flag decides validity, not media
                                    // information, which stays absent here.
                                    s.facts.imageLoaded = true;
                                    // On the 34 px image row the thumbnail is 28 px high: 28 * 800
                                    // / 600 = 37.3, cut to 37.
                                    s.facts.pictureSize = PictureSize{800, 600};
                                });
                            },
                            PaintType::image, "/m/p.png", false, true, 0, "p.png", 37, 28,
                            palette::kPictureSlice, palette::kPictureSliceHovered},
                   KindCase{"ImageMissingWithALinePicture", EditTrackType::image,
                            [] {
                                return withFacts(SliceKind::image, [](KindSlice& s) {
                                    s.facts.path = "/m/p.png";
                                    s.facts.name = "p.png";
                                    // At a height of 28 px the width would be 28 / 500 = 0.06 px,
                                    // which cuts to 0. The height is then expected to be 0 as
                                    // well, so no thumbnail has just one empty side.
                                    s.facts.pictureSize = PictureSize{1, 500};
                                });
                            },
                            PaintType::image, "/m/p.png", false, false, 0, "p.png", 0, 0,
                            palette::kPictureSlice, palette::kPictureSliceHovered},
                   KindCase{"Text", EditTrackType::text,
                            [] {
                                return withFacts(SliceKind::text,
                                                 [](KindSlice& s) { s.facts.name = "Hello"; });
                            },
                            PaintType::unknow, "", false, true, 0, "Hello", 0, 0, palette::kTextSlice,
                            palette::kTextSliceHovered},
                   KindCase{"StickerShowsNoInPointAndNoThumbnail", EditTrackType::image,
                            [] {
                                return withFacts(SliceKind::sticker, [](KindSlice& s) {
                                    s.facts.name = "star";
                                    // The size and the offset below are set on purpose, so that
                                    // the expected zeros come from the sticker kind and not from
                                    // absent values.
                                    s.facts.pictureSize = PictureSize{200, 200};
                                    s.setOffset(300);
                                });
                            },
                            PaintType::unknow, "", false, true, 0, "star", 0, 0, palette::kPictureSlice,
                            palette::kPictureSliceHovered},
                   KindCase{"AudioWithMedia", EditTrackType::music,
                            [] {
                                return withFacts(SliceKind::audio, [](KindSlice& s) {
                                    s.facts.path = "/m/song.mp3";
                                    s.facts.name = "song.mp3";
                                    // Audio has a duration but no picture, so the size is zero and
                                    // no thumbnail is expected. The offset of 300 does reach the
                                    // record, unlike that of a sticker.
                                    s.facts.media = SliceMedia{60'000'000, 0, 0};
                                    s.setOffset(300);
                                });
                            },
                            PaintType::audio, "/m/song.mp3", true, true, 300, "song.mp3", 0, 0,
                            palette::kAudioSlice, palette::kAudioSliceHovered},
                   KindCase{"RecordingInProgress", EditTrackType::audio,
                            [] {
                                return withFacts(SliceKind::audio, [](KindSlice& s) {
                                    s.facts.path = "/rec/1.wav";
                                    s.facts.name = "1.wav";
                                    // A recording has no media information yet but counts as
                                    // valid. The next case has the same facts without this flag
                                    // and is expected to be invalid.
                                    s.facts.recording = true;
                                });
                            },
                            PaintType::audio, "/rec/1.wav", false, true, 0, "1.wav", 0, 0,
                            palette::kAudioSlice, palette::kAudioSliceHovered},
                   KindCase{
                       "AudioWithoutMedia",
                       EditTrackType::audio,
                       [] {
                           return withFacts(SliceKind::audio, [](KindSlice& s) {
                               s.facts.path = "/rec/2.wav";
                               s.facts.name = "2.wav";
                           });
                       },
                       PaintType::audio, "/rec/2.wav", false, false, 0, "2.wav", 0, 0, palette::kAudioSlice,
                       palette::kAudioSliceHovered},
                   KindCase{
                       "AnyOtherKind", EditTrackType::video,
                       [] { return withFacts(SliceKind::other, [](KindSlice& s) { s.facts.name = "x"; }); },
                       PaintType::unknow, "", false, true, 0, "", 0, 0, palette::kPictureSlice,
                       palette::kPictureSliceHovered}),
    [](const auto& info) { return std::string(info.param.name); });

// The text slice is put first but listed last, because the order follows the rows from top to
// bottom and not the order of insertion.
TEST_F(PaintFixture, SelectedAndUnselectedSlicesGoToTheirOwnListsInRowOrder) {
    auto textSlice = put(EditTrackType::text, kindSlice("t", SliceKind::text, 0, 1000));
    auto a = put(EditTrackType::video, kindSlice("a", SliceKind::video, 1000, 1000));
    auto b = put(EditTrackType::video, kindSlice("b", SliceKind::video, 0, 1000));
    b->setSelected(true);
    EXPECT_EQ(labels(paint(SliceSelection::unselected)), (std::vector<std::string>{"a", "t"}));
    EXPECT_EQ(labels(paint(SliceSelection::selected)), (std::vector<std::string>{"b"}));
    project_->setFolded(EditTrackType::image, true);  // default tracks never fold
    auto extra = addExtraTrack(EditTrackType::video);
    // This slice sits on an extra track, so folding the video type takes it out of the list, while
    // slice a on the default video track stays.
    extra->addEditSlice(kindSlice("hidden", SliceKind::video, 0, 1000));
    project_->setFolded(EditTrackType::video, true);
    EXPECT_EQ(labels(paint(SliceSelection::unselected)), (std::vector<std::string>{"a", "t"}));
}

TEST_F(PaintFixture, ADropCandidateKeepsItsTintWhileItStaysUnderTheBox) {
    auto a = put(EditTrackType::video, kindSlice("a", SliceKind::video, 0, 1000));     // x 0..100
    auto b = put(EditTrackType::video, kindSlice("b", SliceKind::video, 1500, 1000));  // x 150..250
    b->setSelected(true);
    auto c = put(EditTrackType::image, kindSlice("c", SliceKind::image, 2000, 1000));  // x 200..300, y 40..74
    put(EditTrackType::music, kindSlice("m", SliceKind::audio, 0, 5000));              // never a candidate
    // The scripted picks replace the random choice: a takes 2, b takes 0, c takes 3, and a takes 1
    // when it returns. One pick is used for each newly tinted slice, so a further new candidate in
    // this test needs another number here.
    std::vector<std::size_t> picks{2, 0, 3, 1};
    // The picker receives the number of colors to choose from, here four, and answers an index. It
    // holds picks by reference, so picks must outlive colors.
    const HighlightColors colors([&picks](std::size_t count) {
        EXPECT_EQ(count, 4u);
        const std::size_t pick = picks.front();
        picks.erase(picks.begin());
        return pick;
    });
    const TrackRows rows = TrackRows::of(*project_);
    // Each call passes the last list back in and stores the new one, which is how a tint survives
    // a move of the box. The calls therefore depend on each other, and reordering them changes
    // which pick each slice receives.
    const auto candidates = [&](CanvasPoint dragImageCorner) {
        // The position is that of the dragged image; boxCorner moves it down before the box is
        // built. At 100 px/s the two seconds make the box 200 px wide.
        const CanvasRect box = TransitionDrop::box(TransitionDrop::boxCorner(dragImageCorner), kPps);
        temp_.selectList = TransitionDrop::candidates(rows, box, kPps, 0, 0, temp_.selectList, colors);
        std::vector<std::string> out;
        for (const TempSelectModel& entry : temp_.selectList)
            out.push_back(modeltest::labelOf(entry.slice));
        return out;
    };

    // The box hangs 17 px below the dragged image, two seconds wide and 17 px high: x 60..260, y 17..34.
    EXPECT_EQ(TransitionDrop::boxCorner({60, 0}), (CanvasPoint{60, 17}));
    // Slice c overlaps the box in x, but its row starts at y 40 and the box ends at 34. The audio
    // slice m never shows up in these lists.
    EXPECT_EQ(candidates({60, 0}), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(temp_.selectList[0].color, palette::kHighlights[2]);
    EXPECT_EQ(temp_.selectList[1].color, palette::kHighlights[0]);
    EXPECT_EQ(temp_.selectList[1].track, track(EditTrackType::video));

    // x 110..310, y 30..47: b stays with its tint, c comes in; a leaves.
    EXPECT_EQ(candidates({110, 13}), (std::vector<std::string>{"b", "c"}));
    // Slice b has moved from the second place to the first and still has color 0, so the tint
    // belongs to the slice and not to its position in the list.
    EXPECT_EQ(temp_.selectList[0].color, palette::kHighlights[0]);
    EXPECT_EQ(temp_.selectList[1].color, palette::kHighlights[3]);
    EXPECT_EQ(temp_.selectList[1].track, track(EditTrackType::image));

    // The fill shows the tint only while the drag is over the canvas.
    EXPECT_EQ(recordOf(b).color, palette::kPictureSlice);
    temp_.isDragOver = true;
    EXPECT_EQ(recordOf(b).color, palette::kHighlights[0]);
    EXPECT_EQ(recordOf(c).color, palette::kHighlights[3]);
    // Slice a has left the list, so it goes back to its plain fill even though the drag is still
    // over the canvas.
    EXPECT_EQ(recordOf(a).color, palette::kPictureSlice);

    // x -55..145: b is reached only through the 7-px margin of a selected slice; a comes back with a new
    // tint.
    EXPECT_EQ(candidates({-55, 0}), (std::vector<std::string>{"a", "b"}));
    // The earlier color 2 of slice a was forgotten when a left the list; on its return it counts
    // as new and uses the last pick.
    EXPECT_EQ(temp_.selectList[0].color, palette::kHighlights[1]);
    b->setSelected(false);
    // Without the margin b begins at 150, beyond the box's right edge at 145, so the same position
    // now finds only a.
    EXPECT_EQ(candidates({-55, 0}), (std::vector<std::string>{"a"}));
}

// The default constructor brings its own picker, so the result cannot be predicted. The test
// checks only that the color belongs to the palette, over fifty draws, and says nothing about how
// evenly the colors are spread.
TEST(HighlightColorsAtRandom, AreAlwaysOneOfTheFour) {
    const HighlightColors colors;
    KindSlice slice(SliceKind::video, 0, 1000);
    for (int i = 0; i < 50; ++i) {
        const Rgba color = colors.colorFor(slice, {});
        EXPECT_NE(std::find(palette::kHighlights.begin(), palette::kHighlights.end(), color),
                  palette::kHighlights.end());
    }
}

// Transition marks, in slice coordinates, at 100 px/s.
class Marks;

// Each case builds its slices through the fixture, while the fixture takes this struct as its
// parameter type. The forward declaration of Marks breaks that circle.
struct MarkCase {
    const char* name;
    // Builds the slices and transitions; answers the slice whose marks are checked.
    std::function<std::shared_ptr<EditSlice>(Marks&)> build;
    // Compared by index, so the order of the marks matters as well as their geometry.
    std::vector<TransitionRect> expected;
};

void PrintTo(const MarkCase& c, std::ostream* out) {
    *out << c.name;
}

// The using declarations make the helpers public, because the case lambdas and joined are not
// members of the fixture and could not call protected ones.
class Marks : public PaintFixture, public ::testing::WithParamInterface<MarkCase> {
  public:
    using PaintFixture::addExtraTrack;
    using PaintFixture::join;
    using PaintFixture::put;
};

TEST_P(Marks, CoverTheTransitionsAtTheSliceEnds) {
    // The right slice may start at 7000 ms, which is x 700. On the default width of 500 it would
    // be culled and have no record to check.
    view_.width = 2000;
    const std::shared_ptr<EditSlice> slice = GetParam().build(*this);
    const std::vector<TransitionRect> marks = recordOf(slice).transitionRects;
    // Fatal on purpose: the loop below indexes the expected list by the marks found, so the sizes
    // must agree before it runs.
    ASSERT_EQ(marks.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const TransitionRect& mark = marks[i];
        const TransitionRect& expected = GetParam().expected[i];
        EXPECT_DOUBLE_EQ(mark.rect.left, expected.rect.left) << i;
        EXPECT_DOUBLE_EQ(mark.rect.top, expected.rect.top) << i;
        EXPECT_DOUBLE_EQ(mark.rect.right, expected.rect.right) << i;
        EXPECT_DOUBLE_EQ(mark.rect.bottom, expected.rect.bottom) << i;
        EXPECT_EQ(mark.alignment, expected.alignment) << i;
        EXPECT_EQ(mark.isSingle, expected.isSingle) << i;
    }
}

// The transition runs from 4000 to 6000 ms and the left slice ends at 5000. Each side shows half
// of the 2000 ms, or 100 px: the left slice from 400 to 500, the right one from 0 to 100. With the
// right slice moved to 7000 its mark is unchanged, so the width comes from half the duration and
// not from the overlap in time.
std::shared_ptr<EditSlice> joined(Marks& f, std::int64_t rightStart, int checked) {
    auto left = f.put(EditTrackType::video, kindSlice("l", SliceKind::video, 0, 5000));
    auto right = f.put(EditTrackType::video, kindSlice("r", SliceKind::video, rightStart, 5000));
    f.join(4000, 2000, left, right);
    return checked == 0 ? std::shared_ptr<EditSlice>(left) : right;
}

// The height of a mark depends on its row: 17 px on the video row, 14 px on the image row and 13
// px on an extra image row.
INSTANTIATE_TEST_SUITE_P(
    Cases, Marks,
    ::testing::Values(
        MarkCase{"JoinedLeftSliceEnd",
                 [](Marks& f) { return joined(f, 5000, 0); },
                 {{{400, 7, 500, 24}, MarkAlignment::centerRight, false}}},
        MarkCase{"JoinedRightSliceStart",
                 [](Marks& f) { return joined(f, 5000, 1); },
                 {{{0, 7, 100, 24}, MarkAlignment::centerLeft, false}}},
        MarkCase{"JoinedAcrossAGapIsTheSame",
                 [](Marks& f) { return joined(f, 7000, 1); },
                 {{{0, 7, 100, 24}, MarkAlignment::centerLeft, false}}},
        MarkCase{"OneSidedStartOnAShorterSliceIsAsWideAsTheSlice",
                 [](Marks& f) {
                     auto s = f.put(EditTrackType::video, kindSlice("s", SliceKind::video, 1000, 500));
                     // A null left side makes the transition one-sided, so its full length counts
                     // and not half of it. That would be 200 px, but the slice is only 500 ms long
                     // and limits the mark to 50 px.
                     f.join(1000, 2000, nullptr, s);
                     return std::shared_ptr<EditSlice>(s);
                 },
                 {{{0, 7, 50, 24}, MarkAlignment::centerLeft, true}}},
        MarkCase{"OneSidedEndOnAnImageRow",
                 [](Marks& f) {
                     auto s = f.put(EditTrackType::image, kindSlice("s", SliceKind::image, 0, 1500));
                     // The slice is passed as the left partner, so the mark belongs to its end.
                     // The transition is as long as the slice, and the mark therefore covers all
                     // 150 px.
                     f.join(0, 1500, s, nullptr);
                     return std::shared_ptr<EditSlice>(s);
                 },
                 {{{0, 7, 150, 21}, MarkAlignment::centerRight, true}}},
        MarkCase{"BothEndsOnAnExtraImageRow",
                 [](Marks& f) {
                     f.addExtraTrack(EditTrackType::image);
                     auto s = f.put(EditTrackType::image, kindSlice("s", SliceKind::image, 1000, 3000), 1);
                     // The slice ends at 4000 ms, so of the transition from 3500 to 4500 only the
                     // first half lies inside. Relative to the slice start that is 2500 to 3000
                     // ms, or x 250 to 300. The start transition of 800 ms gives x 0 to 80.
                     f.join(3500, 1000, s, nullptr);
                     f.join(1000, 800, nullptr, s);
                     return std::shared_ptr<EditSlice>(s);
                 },
                 {{{250, 6, 300, 19}, MarkAlignment::centerRight, true},
                  {{0, 6, 80, 19}, MarkAlignment::centerLeft, true}}},
        MarkCase{"TransitionAfterTheEndMarksNothing",
                 [](Marks& f) {
                     auto s = f.put(EditTrackType::video, kindSlice("s", SliceKind::video, 0, 1000));
                     // The transition begins exactly where the slice ends, so no part of it lies
                     // inside and the mark is left out instead of being drawn with zero width.
                     f.join(1000, 1000, s, nullptr);
                     return std::shared_ptr<EditSlice>(s);
                 },
                 {}},
        MarkCase{"NoMarksOnAudioRows",
                 [](Marks& f) {
                     auto s = f.put(EditTrackType::music, kindSlice("s", SliceKind::audio, 0, 1000));
                     // The transition covers the whole slice, so the empty result is due to the
                     // row type and not to the times.
                     f.join(0, 1000, s, nullptr);
                     return std::shared_ptr<EditSlice>(s);
                 },
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PaintFixture, ATrimInProgressShowsItsLengthAndTheLeftTrimMovesTheShownInPoint) {
    auto video = put(EditTrackType::video, videoSlice("v", 1000, 2000, 10'000, 500));
    auto sticker = put(EditTrackType::image, kindSlice("st", SliceKind::sticker, 1000, 2000));
    sticker->setOffset(500);
    temp_.isEditing = true;
    temp_.slice = video;
    // A left trim by 300 ms: the start moves from 1000 to 1300 and the length shrinks from 2000 to
    // 1700, so the end stays at 3000. The in-point shown follows the start, 500 + 300 = 800.
    temp_.startPts = 1300;
    temp_.duration = 1700;
    touch_ = TouchMode::left;
    SlicePaintData data = recordOf(video);
    EXPECT_EQ(data.duration, 1700);
    EXPECT_EQ(data.offset, 800);
    EXPECT_DOUBLE_EQ(data.rect.left, 130);
    EXPECT_DOUBLE_EQ(data.rect.right, 300);
    touch_ = TouchMode::right;
    // The temporary start still differs from the slice's own by 300 ms, but for a right trim the
    // in-point stays as stored.
    EXPECT_EQ(recordOf(video).offset, 500);
    touch_ = TouchMode::left;
    temp_.slice = sticker;
    EXPECT_EQ(recordOf(sticker).offset, 0) << "stickers show no in-point";
    // The temporary values apply only to the slice named in temp_. With the sticker there, the
    // video slice shows its stored length and in-point again.
    EXPECT_EQ(recordOf(video).duration, 2000);
    EXPECT_EQ(recordOf(video).offset, 500);
}

TEST_F(PaintFixture, WaveformMediaComeFromVideoAndAudioSlicesOfVisibleRowsByPath) {
    auto first = put(EditTrackType::video, videoSlice("v1", 0, 1000, 5000));
    first->facts.path = "/m/a.mp4";
    // This slice has a path but no media information, and it is missing from the expected list.
    auto unprobed = put(EditTrackType::video, kindSlice("v2", SliceKind::video, 1000, 1000));
    unprobed->facts.path = "/m/b.mp4";
    auto image = put(EditTrackType::image, kindSlice("i", SliceKind::image, 0, 1000));
    image->facts.path = "/m/p.png";
    // Media information is set so that only the image kind can be what keeps this slice out.
    image->facts.media = SliceMedia{1, 1, 1};
    auto song = put(EditTrackType::music, kindSlice("m", SliceKind::audio, 0, 1000));
    song->facts.path = "/m/s.mp3";
    song->facts.media = SliceMedia{7'000'000, 0, 0};
    // Same path as the first slice but 9000 ms of media instead of 5000. The path is the key, so
    // both share one entry; it also shows that a video slice counts on an audio row.
    auto again = put(EditTrackType::audio, videoSlice("v3", 0, 1000, 9000));
    again->facts.path = "/m/a.mp4";
    auto extra = addExtraTrack(EditTrackType::music);
    auto folded = kindSlice("f", SliceKind::audio, 0, 1000);
    folded->facts.path = "/m/f.mp3";
    // With media and a path this slice would qualify, so its absence comes from the folded row
    // alone.
    folded->facts.media = SliceMedia{1'000'000, 0, 0};
    extra->addEditSlice(folded);
    project_->setFolded(EditTrackType::music, true);

    const auto list = PaintListBuilder(*project_, temp_, touch_, facts_, view_).audioPaintList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].first, "/m/a.mp4");
    EXPECT_EQ(list[0].second.durationUs, 9'000'000) << "the later slice's media, in the first place";
    EXPECT_EQ(list[1].first, "/m/s.mp3");
}

// Overlay: 100 px/s, a 500 x 120 canvas.
TEST_F(PaintFixture, SelectionFramesCoverSelectedSlicesWithAnyPartFromOnePixel) {
    auto shown = put(EditTrackType::video, kindSlice("a", SliceKind::video, 1000, 1000));
    auto edge = put(EditTrackType::image, kindSlice("b", SliceKind::image, 0, 1000));
    auto gone = put(EditTrackType::music, kindSlice("c", SliceKind::audio, 0, 1000));
    put(EditTrackType::text, kindSlice("d", SliceKind::text, 0, 1000));  // not selected
    for (const auto& s : {std::shared_ptr<EditSlice>(shown), std::shared_ptr<EditSlice>(edge),
                          std::shared_ptr<EditSlice>(gone)})
        s->setSelected(true);
    view_ = TimelineView{kPps, 0, 0, 500, 120};
    // The music row lies at y 74 to 108, well within the height of 120, so this slice can only
    // lose its frame through its width.
    gone->setStart(0);
    gone->setDuration(9);  // right edge at 0.9 px
    edge->setStart(0);
    edge->setDuration(10);  // right edge at 1 px: a sliver still framed

    const TimelineOverlay overlay = TimelineOverlay::build(*project_, temp_, view_);
    ASSERT_EQ(overlay.frames.size(), 2u);
    const SelectionFrame& a = overlay.frames[0];
    // The slice covers x 100 to 200 and y 0.4 to 39.6. The frame is drawn inside it, 1 px in from
    // the sides and 0.9 px from top and bottom, whereas the handles sit on the slice edges
    // themselves.
    EXPECT_DOUBLE_EQ(a.frame.left, 101);
    EXPECT_DOUBLE_EQ(a.frame.top, 1.3);
    EXPECT_DOUBLE_EQ(a.frame.right, 199);
    EXPECT_DOUBLE_EQ(a.frame.bottom, 38.7);
    EXPECT_DOUBLE_EQ(a.leftHandle.x, 100);
    EXPECT_DOUBLE_EQ(a.leftHandle.y, 20);  // the middle of the frame
    EXPECT_DOUBLE_EQ(a.rightHandle.x, 200);
    EXPECT_DOUBLE_EQ(a.rightHandle.y, 20);
    EXPECT_DOUBLE_EQ(overlay.frames[1].frame.top, 41.3);
    EXPECT_FALSE(overlay.cursorX);
    EXPECT_FALSE(overlay.rubberBand);
    EXPECT_FALSE(overlay.dropBox);
    EXPECT_FALSE(overlay.guideX);

    // Scrolled so that the video row's frame top passes the canvas bottom: 0.4 + 0.9 > 1.2.
    view_ = TimelineView{kPps, 0, 0, 500, 1.2};
    // The slice box itself, from 0.4, would still reach into a canvas 1.2 px high. The frame's own
    // top at 1.3 decides here, so there are no frames at all.
    EXPECT_EQ(TimelineOverlay::build(*project_, temp_, view_).frames.size(), 0u);
}

TEST_F(PaintFixture, OverlayDrawsCursorAfterZeroRubberBandDropBoxAndDashedGuide) {
    view_ = TimelineView{kPps, 50, 0, 500, 26};
    project_->setPreviewPts(1500);
    temp_.isSelecting = true;
    // The drag goes up and to the left, so the end lies before the start in both directions. The
    // expected rectangle has its corners sorted, and the scroll of 50 is not applied because these
    // are canvas positions already.
    temp_.selectStart = {300, 40};
    temp_.selectEnd = {100, 10};
    temp_.isDragOver = true;
    // Taken as the corner of the drop box as it stands, without the 17 px shift that boxCorner
    // adds. The box is again 200 px wide and 17 px high.
    temp_.dragPosition = {20, 30};
    temp_.isEditing = true;
    temp_.isAligned = true;
    temp_.alignPts = 2000;

    const TimelineOverlay overlay = TimelineOverlay::build(*project_, temp_, view_);
    // Times are turned into pixels and then shifted by the scroll: 1500 ms gives 150 - 50 = 100
    // for the cursor, and 2000 ms gives 200 - 50 = 150 for the guide.
    EXPECT_EQ(overlay.cursorX, 100);
    EXPECT_EQ(overlay.rubberBand, (CanvasRect{100, 10, 300, 40}));
    EXPECT_EQ(overlay.dropBox, (CanvasRect{20, 30, 220, 47}));
    EXPECT_EQ(overlay.guideX, 150);
    // A dash of 4 px and a gap of 2 px repeat every 6 px. Four whole periods fit into 26 px, the
    // last dash ends at 22, and the 2 px that remain get no shortened dash.
    ASSERT_EQ(overlay.guideDashes.size(), 4u);  // floor(26 / 6)
    EXPECT_DOUBLE_EQ(overlay.guideDashes[0].top, 0);
    EXPECT_DOUBLE_EQ(overlay.guideDashes[0].bottom, 4);
    EXPECT_DOUBLE_EQ(overlay.guideDashes[3].top, 18);
    EXPECT_DOUBLE_EQ(overlay.guideDashes[3].bottom, 22);

    temp_.isEditing = false;  // the guide belongs to a slice being moved
    EXPECT_FALSE(TimelineOverlay::build(*project_, temp_, view_).guideX);
}

TEST_F(PaintFixture, BackgroundLinesFollowTheRowsAndFolding) {
    addExtraTrack(EditTrackType::video);
    view_ = TimelineView{kPps, 0, 10, 500, 300};
    auto ys = [this] {
        std::vector<double> out;
        // The background also holds rectangles of other colors, so the lines are picked out by
        // theirs.
        for (const FilledRect& line : TimelineOverlay::background(*project_, view_))
            if (line.color == palette::kRowLine) out.push_back(line.rect.top);
        return out;
    };
    // Scrolled by 10, the rows end at 40, 74, 108, 142, 176 and 210, which gives 30 to 200. The
    // line at 0 stays at the top of the canvas whatever the scroll. Folding removes the 34 px
    // extra row, so one line fewer remains.
    EXPECT_EQ(ys(), (std::vector<double>{0, 30, 64, 98, 132, 166, 200}));
    project_->setFolded(EditTrackType::video, true);
    EXPECT_EQ(ys(), (std::vector<double>{0, 30, 64, 98, 132, 166}));
    // The left edge must stay the last entry of the list, since it is fetched from the back. It
    // spans the full canvas height and is not moved by the vertical scroll.
    const FilledRect left = TimelineOverlay::background(*project_, view_).back();
    EXPECT_EQ(left.rect, (CanvasRect{0, 0, 1, 300}));
    EXPECT_EQ(left.color, palette::kLeftEdge);
}

}  // namespace
