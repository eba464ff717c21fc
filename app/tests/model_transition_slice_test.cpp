// The transition slice on the real media core: its visible span and progress beside slices that meet, leave a
// gap or overlap; its filters attached exactly while it shows; the blend read back through a raw output at
// progress 0 and 0.5; the links to its slices and back; removal and its undo; and a video slice that runs on
// into the transition after it, holding its decoder there and nowhere else.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>

#include "drawable/edit_image_slice.h"
#include "drawable/edit_transition_slice.h"
#include "drawable/edit_video_slice.h"
#include "model_slices_support.h"
#include "nimbic/gs_item.h"
#include "undo/add_transition_change.h"
#include "undo/remove_slice_change.h"
#include "undo/remove_transition_change.h"

namespace {

using namespace slicetest;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

using Rgb = std::array<int, 3>;
constexpr Rgb kRed{255, 0, 0}, kYellow{255, 255, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};

// A picture of the canvas size: the top half one colour, the bottom half another (a filter texture drawn
// upside down shows).
std::shared_ptr<const RgbaImage> halves(std::int32_t width, std::int32_t height, Rgb top, Rgb bottom) {
    auto image = std::make_shared<RgbaImage>(RgbaImage{width, height, {}});
    image->pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const Rgb& c = y < height / 2 ? top : bottom;
            std::uint8_t* pixel = &image->pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            pixel[0] = static_cast<std::uint8_t>(c[0]);
            pixel[1] = static_cast<std::uint8_t>(c[1]);
            pixel[2] = static_cast<std::uint8_t>(c[2]);
            pixel[3] = 255;
        }
    return image;
}

Rgb halfway(Rgb a, Rgb b) {
    return {(a[0] + b[0] + 1) / 2, (a[1] + b[1] + 1) / 2, (a[2] + b[2] + 1) / 2};
}

class TransitionTest : public SliceTest {
  protected:
    std::shared_ptr<EditImageSlice> image(std::int64_t start, std::int64_t duration, Rgb top, Rgb bottom) {
        auto slice = std::make_shared<EditImageSlice>(
            duration, halves(kSceneWidth, kSceneHeight, top, bottom), QStringLiteral("/m/i.png"), start);
        slice->gsItem()->setSize({kSceneWidth, kSceneHeight});
        return add(slice);
    }
    std::shared_ptr<EditTransitionSlice> transition(std::int64_t start, std::int64_t duration,
                                                    const std::shared_ptr<EditSlice>& left,
                                                    const std::shared_ptr<EditSlice>& right,
                                                    const char* shader = "over_cross") {
        auto made = std::make_shared<EditTransitionSlice>(duration, start, QString::fromLatin1(shader),
                                                          project().gsScene().size(), left, right);
        expectForeignReleases(2);  // the item takes the filters' two output textures
        onLoop([&] { ChangeStack::instance().add(std::make_unique<AddTransitionChange>(project(), made)); });
        return made;
    }
    bool shows(const EditSlice& slice) const { return slice.gsItem()->isVisible(); }
};

// --- visible span, progress and filters
// ----------------------------------------------------------------------

// A transition of 1000 ms at 4000; its left slice ends at 4500 and its right slice starts at rightStart (none
// when 0 and the left slice is missing when leftMissing).
struct SpanCase {
    const char* what;
    std::int64_t rightStart;
    bool leftMissing;
    std::int64_t dTime, lastVisible;
    std::vector<std::pair<std::int64_t, float>> progress;  // cursor, progress written there
};
const SpanCase kSpans[] = {
    {"slices that meet", 4500, false, 0, 4999, {{4000, 0.0f}, {4500, 0.5f}, {4999, 0.999f}}},
    {"a gap of 300 ms stretches it", 4800, false, 300, 5299, {{4500, 0.5f}, {5299, 1.299f}}},
    {"overlapping slices shorten it", 4300, false, -200, 4799, {{4250, 0.25f}, {4799, 0.799f}}},
    {"only a right slice", 4800, true, 0, 4999, {{4000, 0.0f}, {4999, 0.999f}}},
};

class TransitionSpans : public TransitionTest, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(TransitionSpans, ShowsExactlyInItsSpanWithItsFiltersAndProgress) {
    const SpanCase& c = GetParam();
    std::shared_ptr<EditImageSlice> left;
    if (!c.leftMissing) left = image(3500, 1000, kRed, kYellow);
    auto right = image(c.rightStart, 2000, kBlue, kGreen);
    auto blend = transition(4000, 1000, left, right);
    EXPECT_EQ(blend->dTime(), c.dTime);
    EXPECT_EQ(blend->visibleEnd(), c.lastVisible + 1);
    EXPECT_EQ(blend->gsItem()->z(), (left ? left : right)->gsItem()->z()) << "it stacks with its first slice";

    for (const std::int64_t cursor : {3999L, 4000L, c.lastVisible, c.lastVisible + 1, 4600L, 2000L, 4100L}) {
        SCOPED_TRACE(::testing::Message() << "cursor " << cursor);
        refreshAt(cursor);
        const bool inside = cursor >= 4000 && cursor <= c.lastVisible;
        EXPECT_EQ(shows(*blend), inside);
        EXPECT_EQ(blend->filtersAttached(), inside) << "attached exactly while it shows";
        // The slices keep their own visibility; while the transition shows it draws them (the canvas test).
        if (left) {
            EXPECT_EQ(shows(*left), left->covers(cursor));
        }
        EXPECT_EQ(shows(*right), right->covers(cursor));
    }
    for (const auto& [cursor, progress] : c.progress) {
        refreshAt(cursor);
        const EditTransitionSlice::TransitionConstantData data = blend->constantDataAt(cursor);
        EXPECT_NEAR(data.progress, progress, 1e-6) << "cursor " << cursor;
        EXPECT_NEAR(data.aspect, static_cast<float>(kSceneWidth) / kSceneHeight, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TransitionSpans, ::testing::ValuesIn(kSpans), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

// --- the blend on the canvas
// ---------------------------------------------------------------------------------

TEST_F(TransitionTest, TheCanvasShowsTheBlendOfBothSlicesAtItsProgress) {
    auto left = image(3000, 1500, kRed, kYellow);
    auto right = image(4500, 1500, kBlue, kGreen);
    auto blend = transition(4000, 1000, left, right);

    refreshAt(3500);
    Nv12Picture picture = render();
    EXPECT_TRUE(nearRgb(picture, 32, 12, kRed[0], kRed[1], kRed[2])) << "before it: the left slice";
    refreshAt(4000);
    picture = render();
    EXPECT_TRUE(nearRgb(picture, 32, 12, kRed[0], kRed[1], kRed[2])) << "progress 0: the left slice";
    EXPECT_TRUE(nearRgb(picture, 32, 36, kYellow[0], kYellow[1], kYellow[2]));

    refreshAt(4500);
    picture = render();
    const Rgb top = halfway(kRed, kBlue), bottom = halfway(kYellow, kGreen);
    for (const std::uint32_t x : {4u, 32u, 60u}) {
        EXPECT_TRUE(nearRgb(picture, x, 12, top[0], top[1], top[2], 12)) << "half red, half blue";
        EXPECT_TRUE(nearRgb(picture, x, 36, bottom[0], bottom[1], bottom[2], 12))
            << "half yellow, half green";
    }

    // Another program: the lateral erase has swept half the canvas, the right slice on the left side.
    blend->setShader(QStringLiteral("clip_herase"));
    picture = render();
    EXPECT_TRUE(nearRgb(picture, 6, 12, kBlue[0], kBlue[1], kBlue[2]));
    EXPECT_TRUE(nearRgb(picture, 58, 36, kYellow[0], kYellow[1], kYellow[2]));

    refreshAt(5200);
    picture = render();
    EXPECT_TRUE(nearRgb(picture, 32, 12, kBlue[0], kBlue[1], kBlue[2])) << "after it: the right slice";
    EXPECT_FALSE(blend->filtersAttached());
}

// --- links, removal and undo
// ---------------------------------------------------------------------------------

TEST_F(TransitionTest, SlicesPointBackAndLinksFollowTheTransition) {
    auto a = image(0, 1000, kRed, kRed);
    auto b = image(1000, 1000, kBlue, kBlue);
    auto c = image(2000, 1000, kGreen, kGreen);
    auto blend = transition(800, 400, a, b);
    EXPECT_EQ(a->endTransition(), blend);
    EXPECT_EQ(b->startTransition(), blend);
    EXPECT_FALSE(a->startTransition());

    blend->setLeftSlice(a);
    EXPECT_EQ(a->endTransition(), blend) << "setting the slice it has keeps the back-link";
    blend->setLeftSlice(c);
    EXPECT_FALSE(a->endTransition()) << "the replaced slice loses its back-link";
    EXPECT_EQ(c->endTransition(), blend);
    EXPECT_EQ(blend->dTime(), b->start() - c->end());

    // A second transition takes the right slice: the first one's re-linking leaves that link alone.
    auto other = transition(900, 200, a, b);
    EXPECT_EQ(b->startTransition(), other);
    blend->setRightSlice(nullptr);
    EXPECT_EQ(b->startTransition(), other);
    EXPECT_EQ(blend->dTime(), 0) << "a missing slice";

    // A slice that goes reads as missing: the transition never keeps it alive.
    const std::weak_ptr<EditSlice> watched = c;
    onLoop([&] {
        ChangeStack::instance().add(
            std::make_unique<RemoveSliceChange>(project(), track(trackTypeOf(c->type())), c));
    });
    ChangeStack::instance().clearHistory();
    c.reset();
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(blend->leftSlice());
    EXPECT_EQ(blend->dTime(), 0);
    refreshAt(900);  // a transition without slices refreshes without harm
    EXPECT_TRUE(shows(*blend));

    // A transition that goes clears its slices' back-links.
    onLoop([&] { ChangeStack::instance().add(std::make_unique<RemoveTransitionChange>(project(), other)); });
    ChangeStack::instance().clearHistory();
    other.reset();
    EXPECT_FALSE(a->endTransition());
    EXPECT_FALSE(b->startTransition());
}

TEST_F(TransitionTest, RemovingItHidesItAndDetachesItsFiltersAndUndoBringsItBack) {
    auto left = image(0, 1000, kRed, kRed);
    auto right = image(1000, 1000, kBlue, kBlue);
    auto blend = transition(800, 400, left, right);
    refreshAt(1000);
    ASSERT_TRUE(blend->filtersAttached());
    EXPECT_TRUE(nearRgb(render(), 32, 24, 128, 0, 128, 12));

    onLoop([&] { ChangeStack::instance().add(std::make_unique<RemoveTransitionChange>(project(), blend)); });
    EXPECT_FALSE(blend->filtersAttached());
    EXPECT_FALSE(shows(*blend));
    refreshAt(1001);
    EXPECT_TRUE(nearRgb(render(), 32, 24, kBlue[0], kBlue[1], kBlue[2]));

    onLoop([&] { ChangeStack::instance().undo(); });
    refreshAt(1000);
    EXPECT_TRUE(blend->filtersAttached());
    EXPECT_TRUE(nearRgb(render(), 32, 24, 128, 0, 128, 12));
}

// Every way a transition leaves the project while the cursor is inside it, and the undo and redo of each:
// at the same cursor (no refresh in between) the canvas shows the slice under it, never black, and the blend
// again after the undo, never a slice drawn over it.
enum class Removal { Transition, TransitionAsSlice, LeftSlice, RightSlice, UndoneAdd };

struct RemovalCase {
    const char* what;
    Removal removal;
    std::int64_t cursor;  // inside the transition (800..1200)
    Rgb after;            // the slice under the cursor once the transition has gone
};

void PrintTo(const RemovalCase& c, std::ostream* os) {
    *os << c.what;
}

class TransitionRemovals : public TransitionTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(TransitionRemovals, TheSliceUnderTheCursorDrawsAgainAtOnce) {
    const RemovalCase& c = GetParam();
    auto left = image(0, 1000, kRed, kRed);
    auto right = image(1000, 1000, kBlue, kBlue);
    auto blend = transition(800, 400, left, right);
    refreshAt(c.cursor);
    const double progress = static_cast<double>(c.cursor - 800) / 400;
    const auto mix = [progress](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * progress));
    };
    const Rgb blended{mix(kRed[0], kBlue[0]), mix(kRed[1], kBlue[1]), mix(kRed[2], kBlue[2])};
    const auto showsBlend = [&] { return nearRgb(render(), 32, 24, blended[0], blended[1], blended[2], 12); };
    const auto showsSlice = [&] { return nearRgb(render(), 32, 24, c.after[0], c.after[1], c.after[2], 12); };
    ASSERT_TRUE(showsBlend());

    onLoop([&] {
        ChangeStack& stack = ChangeStack::instance();
        switch (c.removal) {
            case Removal::Transition:
                stack.add(std::make_unique<RemoveTransitionChange>(project(), blend));
                break;
            case Removal::TransitionAsSlice:
                stack.addGroup(project().removeSlice(blend));
                break;
            case Removal::LeftSlice:
                stack.addGroup(project().removeSlice(left));
                break;
            case Removal::RightSlice:
                stack.addGroup(project().removeSlice(right));
                break;
            case Removal::UndoneAdd:
                stack.undo();
                break;
        }
    });
    ASSERT_FALSE(blend->filtersAttached());
    EXPECT_TRUE(showsSlice()) << "removed";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        onLoop([&] {
            c.removal == Removal::UndoneAdd ? ChangeStack::instance().redo() : ChangeStack::instance().undo();
        });
        EXPECT_TRUE(showsBlend()) << "back";
        onLoop([&] {
            c.removal == Removal::UndoneAdd ? ChangeStack::instance().undo() : ChangeStack::instance().redo();
        });
        EXPECT_TRUE(showsSlice()) << "removed again";
    }
}

const RemovalCase kRemovals[] = {
    {"TheTransitionsOwnRemoval", Removal::Transition, 950, kRed},
    {"RemovedAsASelectedSlice", Removal::TransitionAsSlice, 1050, kBlue},
    {"ItsLeftSliceRemoved", Removal::LeftSlice, 1050, kBlue},
    {"ItsRightSliceRemoved", Removal::RightSlice, 950, kRed},
    {"ItsAdditionUndone", Removal::UndoneAdd, 1050, kBlue},
};

INSTANTIATE_TEST_SUITE_P(Paths, TransitionRemovals, ::testing::ValuesIn(kRemovals),
                         [](const auto& info) { return std::string(info.param.what); });

// --- a video slice running on into its transition
// ------------------------------------------------------------

TEST_F(TransitionTest, AVideoSliceHoldsItsDecoderInsideItsTransitionsAndNowhereElse) {
    const std::string path = (folder_.path() / "grey.mp4").string();
    SLICES_REQUIRE(clients_test::ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=64x48:r=25:d=2", "-c:v",
                                         "libx264", "-pix_fmt", "yuv420p", path}),
                   "the ffmpeg command line could not make the test clip here");
    const std::optional<MediaInfo> info = probe(path);
    ASSERT_TRUE(info);
    auto video = add(std::make_shared<EditVideoSlice>(1000, info, QString::fromStdString(path), 1000));
    auto next = image(2300, 1000, kBlue, kBlue);
    auto blend = transition(1800, 600, video, next);  // a gap of 300: visible until 2699
    ASSERT_EQ(blend->visibleEnd(), 2700);

    struct Step {
        std::int64_t cursor;
        bool holds;
        std::int64_t mediaTime;  // the last frame asked for; -1: none asked at this step
    };
    const Step steps[] = {{500, false, -1},   {1200, true, 200}, {2100, true, 1100},
                          {2650, true, 1650}, {2700, false, -1}, {1900, true, 900}};
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "cursor " << step.cursor);
        const std::size_t readsBefore = host().callsOf("readVideoFrame").size();
        refreshAt(step.cursor);
        EXPECT_EQ(video->holdsVideoDecoder(), step.holds);
        EXPECT_EQ(openMediaDecoders(), step.holds ? 1 : 0);
        const std::vector<embedder::Value> reads = host().callsOf("readVideoFrame");
        if (step.mediaTime < 0) {
            EXPECT_EQ(reads.size(), readsBefore);
            continue;
        }
        ASSERT_GT(reads.size(), readsBefore);
        EXPECT_EQ(reads.back().asMap().at("pts").asInt(), step.mediaTime)
            << "the media runs on past the slice";
    }
}

}  // namespace
