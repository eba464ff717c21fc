// Drops on the timeline canvas on real projects: transitions onto the slices under the drop box (joints,
// either end of a lone slice, pairs across tracks, a second drop replacing the first in one step), media
// materials and stickers onto the track of their type under the dragged image (placement, the scene sized
// once by the first picture, missing media, audio ignored, music above, inside and below its rows).
#include <gtest/gtest.h>

#include <functional>

#include "drawable/edit_image_slice.h"
#include "drawable/edit_transition_slice.h"
#include "embeded_plugin/media_info.h"
#include "embeded_plugin/rgba_image.h"
#include "nimbic/gs_scene.h"
#include "ui/view_model/edit_image_data.h"
#include "ui/view_model/edit_media_data.h"
#include "ui/view_model/sticker_data.h"
#include "ui/view_model/subtitle_data.h"
#include "ui/view_model/transition_data.h"
#include "ui_timeline_input_support.h"

namespace {

using namespace inputtest;

// The comma expression runs registerEnvironments during static initialisation, before
// RUN_ALL_TESTS starts the environments. The bool exists just to give that call a place to stand,
// hence maybe_unused.
[[maybe_unused]] const bool g_environments = (registerEnvironments("app_timeline_input_drop"), true);

const TransitionData kTransition(QStringLiteral("Fade"), QStringLiteral("clip_banding"));

// Builds an opaque white picture at four bytes a pixel, so 64 by 48 fills 12288 bytes. The cast
// comes first so that the whole product is computed in size_t, not in int. Pixels and declared
// size must agree.
std::shared_ptr<EditImageData> picture(int width, int height) {
    auto pixels = std::make_shared<RgbaImage>();
    pixels->width = width;
    pixels->height = height;
    pixels->pixels.assign(static_cast<std::size_t>(width) * height * 4, 0xff);
    return std::make_shared<EditImageData>(QStringLiteral("/media/p.png"), pixels);
}

// The length comes in milliseconds and is stored multiplied by 1000. Leaving width and height at 0
// describes a clip without a picture, and a length of 0 serves below as media that cannot be used.
// The same path is given whatever the type.
std::shared_ptr<EditMediaData> media(EditMaterialType type, std::int64_t ms, int width = 0, int height = 0,
                                     int rotation = 0) {
    return std::make_shared<EditMediaData>(
        type, QStringLiteral("/media/clip.mp4"),
        MediaInfo(1, ms * 1000, width, height, MediaInfo::kPixelFormatYuv420p, rotation));
}

class DropTest : public InputFixture {
  protected:
    // A transition dragged with its image's top-left corner at (px, py), then dropped there.
    void dropTransition(double px, double py) {
        drops_->dragOver(kTransition, {px, py});
        drops_->drop(kTransition, {px, py});
    }
    // The image's top-left corner y that puts the box or the track probe (17 px lower) into a row's middle.
    double cornerY(const std::shared_ptr<EditTrack>& track) const { return y(track) - 17; }
    // Writes a transition as left->right [start+duration]. A missing side is labelled "-", so
    // "-->s" reads as "-", "->", "s": nothing on the left and s on the right.
    static std::string pairOf(const EditTransitionSlice& t) {
        return modeltest::labelOf(t.leftSlice()) + "->" + modeltest::labelOf(t.rightSlice()) + " [" +
               std::to_string(t.start()) + "+" + std::to_string(t.duration()) + "]";
    }
    // Keeps the project's own order. The tests compare the whole vector, so an additional, missing
    // or reordered transition fails as well as a wrong one.
    std::vector<std::string> transitions() const {
        std::vector<std::string> out;
        for (const auto& t : project_->transitions())
            out.push_back(pairOf(*t));
        return out;
    }
};

// --- Transitions
// --------------------------------------------------------------------------------------------

TEST_F(DropTest, TheBoxLiesSeventeenPixelsBelowTheImageAndTintsTheSlicesUnderIt) {
    auto a = put(EditTrackType::video, probe("a", EditSliceType::video, 0, 5000));
    auto b = put(EditTrackType::video, probe("b", EditSliceType::video, 5000, 5000));
    auto i = put(EditTrackType::image, probe("i", EditSliceType::image, 0, 10000));
    // Horizontally the box starts at 102.4 px and is about 51 px wide, which is two seconds at
    // this scale. It therefore reaches across the joint at 128 px and touches both a and b.
    drops_->dragOver(kTransition, {x(4000), 0});  // box y 17 to 34: the video row only
    EXPECT_TRUE(temp_.isDragOver);
    EXPECT_EQ(temp_.dragPosition, (CanvasPoint{x(4000), 17}));
    ASSERT_EQ(temp_.selectList.size(), 2u);
    EXPECT_EQ(temp_.selectList[0].slice, a);
    EXPECT_EQ(temp_.selectList[1].slice, b);
    drops_->dragOver(kTransition, {x(4000), 30});  // box y 47 to 64: the image row
    ASSERT_EQ(temp_.selectList.size(), 1u);
    EXPECT_EQ(temp_.selectList[0].slice, i);
    drops_->dragLeave();
    EXPECT_FALSE(temp_.isDragOver);
    EXPECT_EQ(temp_.selectList.size(), 1u) << "the candidates stay until the next drag-over or drop";
    // Other payloads show nothing while dragged, but playback stops for every drag.
    drops_->dragOver(*picture(4, 4), {x(4000), 0});
    EXPECT_FALSE(temp_.isDragOver);
    // Two transition drags and one picture drag make three stops; the dragLeave between them adds
    // none.
    EXPECT_EQ(stops_.size(), 3u);
}

// The transition is centred on the joint and not on the pointer: with the joint at 5000 and a
// length of 2000 it runs from 4000 to 6000, although the corner at 110 px stands for about 4300
// ms.
TEST_F(DropTest, AJointGetsOneTransitionAndASecondDropReplacesItInTheSameStep) {
    put(EditTrackType::video, probe("a", EditSliceType::video, 0, 5000));
    put(EditTrackType::video, probe("b", EditSliceType::video, 5000, 5000));
    const std::string before = dump();
    dropTransition(x(5000) - 18, 5);  // box 110 to 161 px over the joint at 128 px
    EXPECT_EQ(transitions(), (std::vector<std::string>{"a->b [4000+2000]"}));
    EXPECT_EQ(steps(), 1u);
    EXPECT_FALSE(temp_.isDragOver);
    EXPECT_TRUE(temp_.selectList.empty());
    const std::string first = dump();
    expectUndoRedo(before, first);
    // The helper has to leave the step redone, because front() needs the transition to be there.
    // The pointer is kept since both drops carry the same payload, so identity is what tells the
    // two transitions apart.
    const auto firstTransition = project_->transitions().front();

    dropTransition(x(5000) - 10, 5);
    ASSERT_EQ(project_->transitions().size(), 1u);
    EXPECT_NE(project_->transitions().front(), firstTransition);
    // Removing the old transition and adding the new one count as one step. If they were two, the
    // single undo below would leave the joint bare.
    EXPECT_EQ(steps(), 2u);
    ChangeStack::instance().undo();
    ASSERT_EQ(project_->transitions().size(), 1u) << "one undo gives the first back";
    EXPECT_EQ(project_->transitions().front(), firstTransition);
    EXPECT_EQ(dump(), first);
}

// Checks the links held by the slices, which the project's transition list does not show: an undo
// could restore the list and still leave a slice pointing at the replaced transition.
TEST_F(DropTest, UndoingAReplacingDropGivesTheSlicesTheirOldTransitionBack) {
    // Image slices draw through their transitions: each knows the transition at its start and end.
    const auto image = [](const char* label, std::int64_t start) {
        auto slice =
            std::make_shared<EditImageSlice>(5000, picture(8, 8)->image(), QStringLiteral("/m/p.png"), start);
        // The label doubles as the uuid. Both slices last 5000, so starts of 0 and 5000 make them
        // meet at 5000.
        slice->setUuid(QString::fromLatin1(label));
        return slice;
    };
    auto a = put(EditTrackType::image, image("a", 0));
    auto b = put(EditTrackType::image, image("b", 5000));
    // This is the top of the box, 8 px above the row's middle, so that its 17 px of height
    // straddle the middle. With the row at 40 to 74 the middle is 57, the box 49 to 66, and the
    // corner passed on is 32.
    const double py = cornerY(track(EditTrackType::image)) + 17 - 8;
    dropTransition(x(5000) - 18, py - 17);
    ASSERT_EQ(project_->transitions().size(), 1u);
    const auto first = project_->transitions().front();
    EXPECT_EQ(a->endTransition(), first);
    dropTransition(x(5000) - 10, py - 17);
    const auto second = project_->transitions().front();
    EXPECT_EQ(a->endTransition(), second);
    EXPECT_EQ(b->startTransition(), second);
    // One undo must repair both sides of the joint, a's end and b's start, and the redo must
    // switch both over again.
    ChangeStack::instance().undo();
    EXPECT_EQ(a->endTransition(), first);
    EXPECT_EQ(b->startTransition(), first);
    ChangeStack::instance().redo();
    EXPECT_EQ(a->endTransition(), second);
    EXPECT_EQ(b->startTransition(), second);
}

struct LoneCase {
    const char* name;
    double cornerX;  // px; the slice spans 76.8 to 115.2 px
    const char* expected;
};

class LoneSlice : public DropTest, public ::testing::WithParamInterface<LoneCase> {};

TEST_P(LoneSlice, ATransitionGoesToTheNearerEndTiesToTheEnd) {
    put(EditTrackType::video, probe("s", EditSliceType::video, 3000, 1500));
    dropTransition(GetParam().cornerX, 5);
    EXPECT_EQ(transitions(), (std::vector<std::string>{GetParam().expected}));
}

// The lambda turns the name field into the test's suffix. GoogleTest needs these names to be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, LoneSlice,
                         ::testing::Values(LoneCase{"NearTheStart", 70, "-->s [3000+1500]"},
                                           LoneCase{"NearTheEnd", 110, "s->- [3000+1500]"},
                                           LoneCase{"HalfwayGoesToTheEnd", 96, "s->- [3000+1500]"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DropTest, ALongLoneSliceGetsTwoSecondsAndOldTransitionsOfThatSideGo) {
    auto s = put(EditTrackType::image, probe("s", EditSliceType::image, 0, 8000));
    // Sits at the end of s with no right neighbour, the same side the drop will choose, so it has
    // to give way. The new one starts at 8000 - 2000 = 6000.
    auto old = join(7000, 1000, s, nullptr);
    const std::string before = dump();
    dropTransition(x(8000) - 10, 30);
    EXPECT_EQ(transitions(), (std::vector<std::string>{"s->- [6000+2000]"}));
    expectUndoRedo(before, dump());
    ChangeStack::instance().undo();
    // The undo must bring back the very same object and not an equal copy.
    EXPECT_EQ(project_->transitions().front(), old);
}

TEST_F(DropTest, PairsFormOnOneTrackFirstThenAcrossTracks) {
    auto extra = addExtraTrack(EditTrackType::video);
    put(EditTrackType::video, probe("a", EditSliceType::video, 0, 3000));
    auto b = probe("b", EditSliceType::video, 3000, 3000);
    extra->addEditSlice(b);
    // Box y 27 to 44: the default video row (0 to 40) and the extra one (40 to 74).
    dropTransition(60, 10);
    EXPECT_EQ(transitions(), (std::vector<std::string>{"a->b [2000+2000]"}));

    // Two on one track and one across: the track's own pair first; the one left over is alone, its start
    // nearer to the drop.
    ChangeStack::instance().undo();
    // c lasts just 500, which limits the part after the joint: 1000 before 3000 and 500 after it
    // give 2000+1500. b is long enough to take the full 2000 from its own start.
    put(EditTrackType::video, probe("c", EditSliceType::video, 3000, 500));
    dropTransition(60, 10);
    EXPECT_EQ(transitions(), (std::vector<std::string>{"a->c [2000+1500]", "-->b [3000+2000]"}));
}

// --- Materials and stickers ------------------------------------------------------------------------------

TEST_F(DropTest, APictureLandsUnderThePointerAtTheFramePushingLaterSlices) {
    auto later = put(EditTrackType::image, probe("later", EditSliceType::image, 3000, 2000));
    project_->setFixedSize(true);
    const std::string before = dump();
    // The additional 0.4 px is worth about 16 ms, yet the slice must start at exactly 2000, which
    // shows the snapping. The new slice covers 2000 to 7000 and overlaps the one at 3000, so that
    // one moves to 7000 and ends at 9000.
    drops_->drop(*picture(64, 48), {x(2000) + 0.4, cornerY(track(EditTrackType::image))});
    ASSERT_EQ(track(EditTrackType::image)->slices().size(), 2u);
    // The new slice is found at the back although it starts before the other one, so the order of
    // this list must not be taken for order in time.
    const auto added = track(EditTrackType::image)->slices().back();
    EXPECT_EQ(added->start(), 2000);
    EXPECT_EQ(added->duration(), 5000);
    EXPECT_TRUE(added->selected());
    EXPECT_FALSE(later->selected());
    EXPECT_EQ(later->start(), 7000) << "pushed to the new slice's end";
    EXPECT_EQ(project_->duration(), 9000);
    EXPECT_EQ(steps(), 1u);
    expectUndoRedo(before, dump());
    EXPECT_TRUE(tips_.empty());
}

// The material is a factory, so it is built while the test runs and not during static
// initialisation. The scene field is the size expected after the first drop and again after the
// second.
struct SceneCase {
    const char* name;
    std::function<std::shared_ptr<EditMaterialData>()> material;
    bool fixed;
    nimbic::Size scene;
};

class FirstPicture : public DropTest, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(FirstPicture, SizesTheSceneOfAnEmptyProjectOnce) {
    const SceneCase& c = GetParam();
    project_->setFixedSize(c.fixed);
    const std::shared_ptr<EditMaterialData> material = c.material();
    const EditTrackType type =
        material->type() == EditMaterialType::video ? EditTrackType::video : EditTrackType::image;
    drops_->drop(*material, {x(1000), cornerY(track(type))});
    // In the rotated case the stored 1920 by 1080 is turned by 90 degrees and gives a 1080 by 1920
    // scene. The cases that expect 1280 by 720 rely on that being the size the project starts
    // with.
    EXPECT_EQ(project_->gsScene().size(), c.scene);
    // The second drop finds a slice on the timeline and keeps the size.
    drops_->drop(*media(EditMaterialType::video, 2000, 320, 200),
                 {x(9000), cornerY(track(EditTrackType::video))});
    EXPECT_EQ(project_->gsScene().size(), c.scene);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstPicture,
    ::testing::Values(SceneCase{"RotatedClipGivesItsDisplayedSize",
                                [] { return media(EditMaterialType::video, 3000, 1920, 1080, 90); },
                                false,
                                {1080, 1920}},
                      SceneCase{"ImageGivesItsOwn", [] { return picture(640, 480); }, false, {640, 480}},
                      SceneCase{"ChosenSizeStays",
                                [] { return media(EditMaterialType::video, 3000, 1920, 1080); },
                                true,
                                {1280, 720}},
                      SceneCase{"ClipWithoutPictureChangesNothing",
                                [] { return media(EditMaterialType::video, 3000, 0, 0); },
                                false,
                                {1280, 720}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DropTest, AVideoLeavesItsThumbnailForTheSlicePainters) {
    auto clip = media(EditMaterialType::video, 3000, 64, 48);
    // These bytes are no real PNG, so the test also shows that they are handed on as they are,
    // without decoding.
    clip->setThumbnail(QByteArray("png bytes"));
    drops_->drop(*clip, {x(0), cornerY(track(EditTrackType::video))});
    ASSERT_EQ(thumbnails_.size(), 1u);
    EXPECT_EQ(thumbnails_[0].first, clip->path());
    EXPECT_EQ(thumbnails_[0].second, QByteArray("png bytes"));
    drops_->drop(*picture(8, 8), {x(0), cornerY(track(EditTrackType::image))});
    EXPECT_EQ(thumbnails_.size(), 1u) << "only videos";
}

// Missing pixels, missing media info and a length of zero are each refused. Music reports the
// video kind. The audio drop shows its tip even though readable audio is ignored, so the check for
// missing media has to come before the one that ignores audio.
TEST_F(DropTest, UnreadableMediaShowTheTipAndAddNothing) {
    const std::string before = dump();
    drops_->drop(EditImageData(QStringLiteral("/media/broken.png"), nullptr),
                 {x(0), cornerY(track(EditTrackType::image))});
    drops_->drop(EditMediaData(EditMaterialType::video, QStringLiteral("/media/gone.mp4"), std::nullopt),
                 {x(0), cornerY(track(EditTrackType::video))});
    drops_->drop(*media(EditMaterialType::music, 0), {x(0), cornerY(track(EditTrackType::music))});
    drops_->drop(EditMediaData(EditMaterialType::audio, QStringLiteral("/media/gone.wav"), std::nullopt),
                 {x(0), cornerY(track(EditTrackType::audio))});
    EXPECT_EQ(tips_, (std::vector<MissingMediaKind>{MissingMediaKind::image, MissingMediaKind::video,
                                                    MissingMediaKind::video, MissingMediaKind::audio}));
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(steps(), 0u);
}

// Readable audio is dropped without effect: no slice and no undo step.
TEST_F(DropTest, AudioMaterialsAreIgnoredAndMusicFindsItsRow) {
    drops_->drop(*media(EditMaterialType::audio, 2000), {x(0), cornerY(track(EditTrackType::audio))});
    EXPECT_TRUE(track(EditTrackType::audio)->slices().empty());
    EXPECT_EQ(steps(), 0u);

    auto extra = addExtraTrack(EditTrackType::music);
    // Rows: video 0-40, image 40-74, music 74-108, extra music 108-138, audio 138-172, text 172-206.
    const struct {
        const char* name;
        double probeY;  // the corner's y + 17
        std::shared_ptr<EditTrack> target;
    } cases[] = {{"above its rows", 50, track(EditTrackType::music)},
                 {"in the first row", 90, track(EditTrackType::music)},
                 {"in the extra row", 120, extra},
                 {"below its rows", 190, extra}};
    // Each drop lands 5000 after the last while the clips last 1000, so no clip overlaps an
    // earlier one.
    std::int64_t at = 0;
    for (const auto& c : cases) {
        // Counted anew for each case because every target receives two of the four drops. A probe
        // above the music rows goes to the first music track, and one below them to the last.
        const std::size_t before = c.target->slices().size();
        drops_->drop(*media(EditMaterialType::music, 1000), {x(at), c.probeY - 17});
        EXPECT_EQ(c.target->slices().size(), before + 1) << c.name;
        at += 5000;
    }
}

TEST_F(DropTest, StickersGoToImageTracksAndSubtitlesToText) {
    // The file does not exist, and the drop must still place the slice from what the payload
    // carries.
    const StickerData sticker(QStringLiteral("star"), QStringLiteral("/nonexistent/star.gif"), QString(),
                              1500, 64, 64);
    drops_->drop(sticker, {x(1000) + 0.4, cornerY(track(EditTrackType::video))});
    ASSERT_EQ(track(EditTrackType::image)->slices().size(), 1u) << "over a video row: the first image track";
    EXPECT_EQ(track(EditTrackType::image)->slices()[0]->start(), 1000);
    EXPECT_TRUE(track(EditTrackType::video)->slices().empty());
    EXPECT_TRUE(thumbnails_.empty());

    const SubtitleData subtitle(QStringLiteral("Big"), {});
    // The image row lies above the text row, so the subtitle falls to the first text track, as
    // music does above its own rows.
    drops_->drop(subtitle, {x(0), cornerY(track(EditTrackType::image))});
    EXPECT_EQ(track(EditTrackType::text)->slices().size(), 1u) << "above the text row: the first text track";
}

}  // namespace
