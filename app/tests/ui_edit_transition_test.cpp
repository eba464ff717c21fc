// The transition panel: its timing rules as tables over plain spans, then the panel on a real project with
// pictures on the image track: alignment, slider, duration box and effect each as undo steps that undo and
// redo give back as the saved project text, the enabled flag of a transition with one slice, and joins with
// and without a transition already on the neighbour's side.

#include <QLabel>
#include <QPushButton>

#include <tuple>

#include "drawable/edit_transition_slice.h"
#include "nimbic/gs_scene.h"
#include "ui/view_model/language_provider.h"
#include "ui/widget/edit/edit_panels.h"
#include "ui/widget/edit/transition_edit_widget.h"
#include "ui/widget/edit/transition_rules.h"
#include "ui/widget/parts/coustom_drop_down_menu.h"
#include "ui/widget/parts/custom_slider.h"
#include "ui_edit_support.h"
#include "undo/add_transition_change.h"

namespace {

using namespace edittest;
namespace rules = transition_rules;
using rules::Span;
using rules::TransitionAlignment;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_edit_transition"));

// --- The rules over plain spans ---------------------------------------------------------------------------

TEST(TransitionRules, PositionIsTheShareBeforeTheCutWithinZeroToHundred) {
    const Span left{0, 5000};
    const Span right{5000, 5000};
    struct Case {
        const char* name;
        std::optional<Span> left;
        std::optional<Span> right;
        Span transition;
        double expected;
    };
    const std::vector<Case> cases = {
        {"two-sided centred", left, right, {4500, 1000}, 50},
        {"two-sided at the cut", left, right, {5000, 1000}, 0},
        {"two-sided ending at the cut", left, right, {4000, 1000}, 100},
        {"two-sided 30 %", left, right, {4700, 1000}, 30},
        {"left only, past the slice's end", left, std::nullopt, {5200, 1000}, 0},
        {"left only, before the cut", left, std::nullopt, {4800, 1000}, 20},
        {"left only, far before the cut: limited", left, std::nullopt, {1000, 1000}, 100},
        {"right only, lying on the slice", std::nullopt, right, {5000, 1000}, 0},
        {"right only, a quarter before it", std::nullopt, right, {4750, 1000}, 25},
        {"right only, wholly before it", std::nullopt, right, {2000, 1000}, 100},
        {"no slice", std::nullopt, std::nullopt, {300, 1000}, 50},
        {"no length, two-sided", left, right, {5000, 0}, 50},
        {"no length, right only", std::nullopt, right, {4000, 0}, 50},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(rules::position(c.left, c.right, c.transition), c.expected) << c.name;
}

TEST(TransitionRules, AlignmentFollowsThePositionAndKeepsAOneSidedOnesOwnElsewhere) {
    using rules::Sides;
    struct Case {
        double position;
        Sides sides;
        TransitionAlignment current;
        TransitionAlignment expected;
    };
    const std::vector<Case> cases = {
        {0, Sides::Two, TransitionAlignment::Custom, TransitionAlignment::Start},
        {100, Sides::Two, TransitionAlignment::Custom, TransitionAlignment::End},
        {50, Sides::Two, TransitionAlignment::Start, TransitionAlignment::Centre},
        {30, Sides::Two, TransitionAlignment::Centre, TransitionAlignment::Custom},
        {-3, Sides::Two, TransitionAlignment::Custom, TransitionAlignment::Start},
        {130, Sides::One, TransitionAlignment::Custom, TransitionAlignment::End},
        {30, Sides::One, TransitionAlignment::Centre, TransitionAlignment::Centre},
        {30, Sides::One, TransitionAlignment::End, TransitionAlignment::End},
        {50, Sides::One, TransitionAlignment::End, TransitionAlignment::Centre},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules::alignmentFor(c.position, c.sides, c.current), c.expected) << c.position;
}

TEST(TransitionRules, NearestSliceIsTheClosestOnThatSideAndTheFirstOfATie) {
    const Span slice{5000, 1000};
    const std::vector<Span> others = {
        {0, 2000},     // 0: ends at 2000
        {2500, 1500},  // 1: ends at 4000
        {3000, 1000},  // 2: ends at 4000 too (a tie: 1 came first)
        {4800, 400},   // 3: overlaps the slice: on neither side
        {6000, 500},   // 4: starts at its end
        {6000, 900},   // 5: the same start (a tie: 4 came first)
        {9000, 100},   // 6
    };
    EXPECT_EQ(rules::nearest(others, slice, rules::Direction::Before), 1U);
    EXPECT_EQ(rules::nearest(others, slice, rules::Direction::After), 4U);
    EXPECT_EQ(rules::nearest({{7000, 10}}, slice, rules::Direction::Before), std::nullopt);
    EXPECT_EQ(rules::nearest({}, slice, rules::Direction::After), std::nullopt);
    // Touching counts: an end at the slice's start, a start at its end.
    EXPECT_EQ(rules::nearest({{4000, 1000}}, slice, rules::Direction::Before), 0U);
}

TEST(TransitionRules, AGapBelowTwoSecondsEnablesTheAlignment) {
    for (const auto& [gap, enabled] : {std::pair{-500, true}, std::pair{0, true}, std::pair{1999, true},
                                       std::pair{2000, false}, std::pair{5000, false}})
        EXPECT_EQ(rules::enabledForGap(gap), enabled) << gap;
}

// Placement for a duration d of a transition between L (ending at the cut, 5000) and R.
TEST(TransitionRules, PlacementForTheFourAlignmentsWithLongAndShortNeighbours) {
    const Span longLeft{0, 5000};
    const Span longRight{5000, 5000};
    struct Case {
        const char* name;
        TransitionAlignment alignment;
        std::int64_t duration;
        Span left;
        Span right;
        double position;
        Span expected;
    };
    const std::vector<Case> cases = {
        {"centred", TransitionAlignment::Centre, 1000, longLeft, longRight, 50, {4500, 1000}},
        {"starts at the cut", TransitionAlignment::Start, 1000, longLeft, longRight, 50, {5000, 1000}},
        {"ends at the cut", TransitionAlignment::End, 1000, longLeft, longRight, 50, {4000, 1000}},
        {"custom 30 %", TransitionAlignment::Custom, 1000, longLeft, longRight, 30, {4700, 1000}},
        {"centred, R 300 ms", TransitionAlignment::Centre, 1000, longLeft, {5000, 300}, 50, {4700, 600}},
        {"centred, L 200 ms", TransitionAlignment::Centre, 1000, {4800, 200}, longRight, 50, {4800, 400}},
        {"centred, R 300 then L 200",
         TransitionAlignment::Centre,
         1000,
         {4800, 200},
         {5000, 300},
         50,
         {4800, 400}},
        {"centred, odd d keeps it", TransitionAlignment::Centre, 1001, longLeft, longRight, 50, {4500, 1001}},
        {"starts at the cut, R 400 ms",
         TransitionAlignment::Start,
         1000,
         longLeft,
         {5000, 400},
         50,
         {5000, 400}},
        {"starts at R's start across a gap",
         TransitionAlignment::Start,
         1000,
         longLeft,
         {5300, 5000},
         50,
         {5300, 1000}},
        {"ends at the cut, L 700 ms",
         TransitionAlignment::End,
         1000,
         {4300, 700},
         longRight,
         50,
         {4300, 700}},
        {"custom 30 %, L 200 ms",
         TransitionAlignment::Custom,
         1000,
         {4800, 200},
         longRight,
         30,
         {4800, 1000}},
        {"no length", TransitionAlignment::Centre, 0, longLeft, longRight, 50, {5000, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules::place(c.alignment, c.duration, c.left, c.right, c.position), c.expected) << c.name;
}

// The slider on a two-sided transition at the cut 5000 with R starting there: the share, the start, the
// position and the alignment it shows.
TEST(TransitionRules, SliderSnapsToTheEndThenTheStartThenTheMiddle) {
    struct Case {
        double percent;
        std::int64_t duration;
        std::int64_t start;
        double position;
        TransitionAlignment alignment;
    };
    std::vector<Case> cases = {
        {95, 1000, 4000, 100, TransitionAlignment::End},   {5, 1000, 5000, 0, TransitionAlignment::Start},
        {45, 1000, 4500, 50, TransitionAlignment::Centre}, {30, 1000, 4700, 30, TransitionAlignment::Custom},
        {91, 1000, 4000, 100, TransitionAlignment::End},   {89, 1000, 4110, 89, TransitionAlignment::Custom},
        {0, 0, 5000, 50, TransitionAlignment::Centre},     {70, 0, 5000, 50, TransitionAlignment::Centre},
    };
    // 200 ms or less always centres.
    for (const std::int64_t duration : {200, 199, 150, 2})
        for (const double percent : {0.0, 5.0, 30.0, 50.0, 95.0, 100.0})
            cases.push_back({percent, duration, 5000 - duration / 2, 50, TransitionAlignment::Centre});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << " % of " << c.duration << " ms");
        const double share = rules::sliderShare(c.percent, c.duration);
        const double position = rules::sharePosition(share, c.duration);
        EXPECT_EQ(rules::sliderStart(share, 5000, 5000), c.start);
        EXPECT_DOUBLE_EQ(position, c.position);
        EXPECT_EQ(rules::alignmentFor(position, rules::Sides::Two, TransitionAlignment::Custom), c.alignment);
    }
    EXPECT_EQ(rules::sliderDivisions(1000), 1000);
    EXPECT_EQ(rules::sliderDivisions(0), std::nullopt) << "no division for a transition of no length";
}

// --- The panel on a project -------------------------------------------------------------------------------

class TransitionPanelTest : public PanelFixture {
  protected:
    // A picture slice on the default image track.
    std::shared_ptr<EditImageSlice> picture(std::int64_t start, std::int64_t duration, const char* name) {
        return addImage(16, 9, folder_.filePath(QString::fromLatin1(name)), start, duration);
    }
    std::shared_ptr<EditTransitionSlice> transition(std::int64_t start, std::int64_t duration,
                                                    const std::shared_ptr<EditSlice>& left,
                                                    const std::shared_ptr<EditSlice>& right,
                                                    const char* shader = "clip_box") {
        auto made = std::make_shared<EditTransitionSlice>(duration, start, QString::fromLatin1(shader),
                                                          project().gsScene().size(), left, right);
        stack().add(std::make_unique<AddTransitionChange>(project(), made));
        stack().clearHistory();
        return made;
    }
    TransitionEditWidget* openPanel(const std::shared_ptr<EditTransitionSlice>& t) {
        return open<TransitionEditWidget>(t);
    }
    // One step was pushed: undo gives back `before`, redo `after`; ends redone.
    void expectOneStepBetween(const std::string& before, const std::string& after) {
        ASSERT_EQ(stack().undoCount(), 1U);
        EXPECT_NE(before, after);
        stack().undo();
        EXPECT_EQ(saved(), before) << "undo";
        stack().redo();
        EXPECT_EQ(saved(), after) << "redo";
    }
};

// L [0, 5000), R [5000, 10000), T between them.
class TwoSidedTest : public TransitionPanelTest {
  protected:
    void SetUp() override {
        TransitionPanelTest::SetUp();
        if (IsSkipped()) return;
        left_ = picture(0, 5000, "l.png");
        right_ = picture(5000, 5000, "r.png");
        t_ = transition(4500, 1000, left_, right_);
    }
    std::shared_ptr<EditImageSlice> left_;
    std::shared_ptr<EditImageSlice> right_;
    std::shared_ptr<EditTransitionSlice> t_;
};

TEST_F(TwoSidedTest, OpensWithTheTransitionsValuesAndTheEffectsInPanelOrder) {
    TransitionEditWidget* panel = openPanel(t_);
    EXPECT_EQ(panel->heading()->text(), LanguageProvider::getTransRight()) << "L is not selected";
    EXPECT_DOUBLE_EQ(panel->position(), 50);
    EXPECT_EQ(panel->alignment(), TransitionAlignment::Centre);
    EXPECT_TRUE(panel->alignable());
    EXPECT_TRUE(panel->alignmentMenu()->isEnabled());
    EXPECT_EQ(panel->slider()->divisions(), 1000);
    EXPECT_EQ(panel->slider()->look(), CustomSlider::Look::Active);
    EXPECT_EQ(panel->durationBox()->committed(), 1000);
    EXPECT_EQ(panel->effectMenu()->value(), QStringLiteral("clip_box"));
    const QStringList order = {"clip_cross",  "clip_open",   "clip_box",    "clip_banding", "trans_move",
                               "clip_herase", "over_white",  "clip_circle", "scale_in",     "clip_winshades",
                               "over_black",  "scale_boxes", "over_cross",  "clip_radial"};
    EXPECT_EQ(QStringList(panel->effectMenu()->items()), order);
    EXPECT_EQ(panel->backButton()->size(), QSize(82, 38));
    EXPECT_EQ(stack().undoCount(), 0U) << "opening records nothing";

    // A selected left slice makes it the left transition (refreshed by the next notification).
    left_->setSelected(true);
    stack().clearHistory();
    EXPECT_EQ(panel->heading()->text(), LanguageProvider::getTransLeft());

    // The label column follows the interface language of the moment the panel opens.
    delete panel_.data();
    for (const auto& [code, width] : {std::tuple{"zh", 70}, std::tuple{"en", 92}}) {
        LanguageProvider language;
        ASSERT_TRUE(language.setLocale(intl::LocaleId{QString::fromLatin1(code), std::nullopt, QString()}));
        language.loadLocale();
        EXPECT_EQ(openPanel(t_)->labelWidth(), width) << code;
        EXPECT_EQ(panel_->findChild<QLabel*>()->text(), LanguageProvider::getTransLeft()) << code;
        delete panel_.data();
    }
    // In English, as the window's texts are.
    EXPECT_FALSE(grabPanel(openPanel(t_), QStringLiteral("transition_panel")).isNull());
}

TEST_F(TwoSidedTest, EachAlignmentPlacesTheTransitionAsOneStep) {
    struct Case {
        TransitionAlignment alignment;
        std::int64_t start;
        double position;
    };
    for (const Case& c :
         {Case{TransitionAlignment::Start, 5000, 0}, Case{TransitionAlignment::End, 4000, 100},
          Case{TransitionAlignment::Centre, 4500, 50}}) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        // From a custom position (30 %), so that every choice moves T.
        t_->setStart(4700);
        TransitionEditWidget* panel = openPanel(t_);
        const std::string before = saved();
        panel->selectAlignment(c.alignment);
        EXPECT_EQ(t_->start(), c.start);
        EXPECT_EQ(t_->duration(), 1000);
        EXPECT_DOUBLE_EQ(panel->position(), c.position);
        EXPECT_EQ(panel->alignmentMenu()->value(), static_cast<int>(c.alignment));
        expectOneStepBetween(before, saved());
        stack().clearHistory();
        delete panel_.data();
    }
    // Custom moves nothing and pushes nothing.
    TransitionEditWidget* panel = openPanel(t_);
    panel->selectAlignment(TransitionAlignment::Custom);
    EXPECT_EQ(stack().undoCount(), 0U);
    EXPECT_EQ(t_->start(), 4500);
    EXPECT_EQ(panel->alignmentMenu()->value(), static_cast<int>(TransitionAlignment::Custom));
}

TEST_F(TwoSidedTest, EverySliderMovementThatMovesTheTransitionIsOneStep) {
    struct Case {
        double percent;
        std::int64_t start;
        double position;
        TransitionAlignment alignment;
    };
    TransitionEditWidget* panel = openPanel(t_);
    std::size_t steps = 0;
    for (const Case& c :
         {Case{95, 4000, 100, TransitionAlignment::End}, Case{5, 5000, 0, TransitionAlignment::Start},
          Case{45, 4500, 50, TransitionAlignment::Centre}, Case{30, 4700, 30, TransitionAlignment::Custom}}) {
        SCOPED_TRACE(c.percent);
        const std::string before = saved();
        panel->moveSlider(c.percent);
        EXPECT_EQ(t_->start(), c.start);
        EXPECT_DOUBLE_EQ(panel->position(), c.position);
        EXPECT_EQ(panel->alignment(), c.alignment);
        EXPECT_DOUBLE_EQ(panel->slider()->value(), c.position);
        ASSERT_EQ(stack().undoCount(), ++steps);
        const std::string after = saved();
        stack().undo();
        EXPECT_EQ(saved(), before);
        stack().redo();
        EXPECT_EQ(saved(), after);
    }
    // A movement that lands on the same start pushes nothing; starts lie on the frame grid.
    panel->moveSlider(35);
    EXPECT_EQ(stack().undoCount(), steps + 1) << "35 % moved T to the frame at 4633 ms";
    EXPECT_EQ(t_->start(), 4633);
    panel->moveSlider(35);
    EXPECT_EQ(stack().undoCount(), steps + 1);
    panel->moveSlider(36);
    EXPECT_EQ(stack().undoCount(), steps + 1) << "36 % (4640 ms) is the same frame";

    // The real slider: a press on 95 % ends T at the cut.
    CustomSlider* slider = panel->slider();
    QTest::mouseClick(slider, Qt::LeftButton, {},
                      QPoint(int(std::lround(slider->thumbX(95))), slider->height() / 2));
    EXPECT_EQ(t_->start(), 4000);
    EXPECT_EQ(panel->alignment(), TransitionAlignment::End);
}

TEST_F(TwoSidedTest, TheDurationBoxMovesTheTransitionLiveAndRecordsStartThenDurationOnFocusLoss) {
    TransitionEditWidget* panel = openPanel(t_);
    const std::string before = saved();
    type(panel->durationBox(), QStringLiteral("3000"));
    // Centred for each typed value: 3000 puts 1500 before the cut; nothing recorded yet.
    EXPECT_EQ(t_->duration(), 3000);
    EXPECT_EQ(t_->start(), 3500);
    EXPECT_EQ(stack().undoCount(), 0U);
    leave();
    EXPECT_EQ(t_->start(), 3500);
    EXPECT_EQ(panel->slider()->divisions(), 3000);
    expectOneStepBetween(before, saved());

    // A transition of no length: position 50, a continuous slider; the slider still works.
    type(panel->durationBox(), QStringLiteral("0"));
    leave();
    EXPECT_EQ(t_->duration(), 0);
    EXPECT_EQ(t_->start(), 5000);
    EXPECT_DOUBLE_EQ(panel->position(), 50);
    EXPECT_EQ(panel->alignment(), TransitionAlignment::Centre);
    EXPECT_EQ(panel->slider()->divisions(), std::nullopt);
    panel->moveSlider(80);
    EXPECT_DOUBLE_EQ(panel->position(), 50);
    EXPECT_EQ(t_->start(), 5000);

    // The panel closing while the box is being edited records the edit first.
    stack().clearHistory();
    type(panel->durationBox(), QStringLiteral("800"));
    delete panel_.data();
    ASSERT_EQ(stack().undoCount(), 1U);
    EXPECT_EQ(t_->duration(), 800);
    EXPECT_EQ(t_->start(), 4600);
}

// An undo while the box holds a typed value: the edit's end still records it as one step from what the
// history holds, whether the undone step was another one (the typed value stays on the transition) or the
// box's own earlier one (the undo put the transition back; the end writes the typed value again).
TEST_F(TwoSidedTest, AnUndoWhileADurationIsTypedLeavesTheEditsEndToRecordIt) {
    TransitionEditWidget* panel = openPanel(t_);
    const std::string original = saved();
    panel->selectEffect(QStringLiteral("over_black"));
    type(panel->durationBox(), QStringLiteral("3000"));
    stack().undo();  // the effect, the box still focused
    leave();
    EXPECT_EQ(t_->duration(), 3000);
    EXPECT_EQ(t_->start(), 3500);
    EXPECT_TRUE(stack().isChanged()) << "the project differs from its saved state";
    expectOneStepBetween(original, saved());

    stack().clearHistory();
    const std::string before = saved();
    type(panel->durationBox(), QStringLiteral("2000"));
    leave();
    type(panel->durationBox(), QStringLiteral("1200"));
    stack().undo();  // the box's own 2000
    EXPECT_EQ(t_->duration(), 3000);
    leave();
    EXPECT_EQ(t_->duration(), 1200);
    EXPECT_EQ(t_->start(), 4400);
    ASSERT_EQ(stack().undoCount(), 1U);
    stack().undo();
    EXPECT_EQ(saved(), before);
}

TEST_F(TwoSidedTest, ChoosingAnEffectIsOneStepAndTheSameEffectNone) {
    TransitionEditWidget* panel = openPanel(t_);
    panel->selectEffect(QStringLiteral("clip_box"));
    EXPECT_EQ(stack().undoCount(), 0U);
    const std::string before = saved();
    panel->selectEffect(QStringLiteral("over_black"));
    EXPECT_EQ(t_->shader(), QStringLiteral("over_black"));
    EXPECT_EQ(panel->effectMenu()->value(), QStringLiteral("over_black"));
    expectOneStepBetween(before, saved());
    stack().undo();
    EXPECT_EQ(panel->effectMenu()->value(), QStringLiteral("clip_box")) << "the panel follows the undo";
}

// A transition hanging on L alone, and L's neighbour N at some gap after it. Each case lies 100 s after the
// one before, the case without a neighbour last.
TEST_F(TransitionPanelTest, AOneSidedTransitionIsAlignableOnlyWithinTwoSecondsOfItsNeighbour) {
    struct Case {
        std::optional<std::int64_t> gap;  // none: no neighbour
        bool enabled;
    };
    std::int64_t base = 0;
    for (const Case& c : {Case{0, true}, Case{1999, true}, Case{2000, false}, Case{std::nullopt, false}}) {
        SCOPED_TRACE(c.gap ? *c.gap : -1);
        auto left = picture(base, 4000, "l.png");
        if (c.gap) picture(base + 4000 + *c.gap, 3000, "n.png");
        auto t = transition(base + 3500, 1000, left, nullptr);
        ASSERT_FALSE(left->selected());
        TransitionEditWidget* panel = openPanel(t);
        EXPECT_TRUE(left->selected()) << "the refresh selects the transition's one slice";
        EXPECT_TRUE(panel->oneSided());
        EXPECT_EQ(panel->heading()->text(), LanguageProvider::getTransIndependent());
        EXPECT_EQ(panel->alignable(), c.enabled);
        EXPECT_EQ(panel->alignmentMenu()->isEnabled(), c.enabled);
        EXPECT_EQ(panel->slider()->look(),
                  c.enabled ? CustomSlider::Look::Active : CustomSlider::Look::Inactive);
        EXPECT_DOUBLE_EQ(panel->position(), 50);
        delete panel_.data();
        base += 100'000;
    }
}

TEST_F(TransitionPanelTest, EditingTheDurationOfAOneSidedTransitionRecordsOnlyTheDuration) {
    auto left = picture(0, 4000, "l.png");
    auto t = transition(3500, 1000, left, nullptr);
    TransitionEditWidget* panel = openPanel(t);
    const std::string before = saved();
    type(panel->durationBox(), QStringLiteral("1500"));
    leave();
    EXPECT_EQ(t->start(), 3500);
    EXPECT_EQ(t->duration(), 1500);
    expectOneStepBetween(before, saved());
}

// N [0, 3000), and R after it, at some gap.
class JoinTest : public TransitionPanelTest {
  protected:
    void SetUp() override {
        TransitionPanelTest::SetUp();
        if (IsSkipped()) return;
        neighbour_ = picture(0, 3000, "n.png");
    }
    std::shared_ptr<EditImageSlice> neighbour_;
};

TEST_F(JoinTest, TheSliderJoinsAFarNeighbourAndUndoMakesTheTransitionOneSidedAgain) {
    auto right = picture(6000, 4000, "r.png");
    auto t = transition(6000, 1000, nullptr, right);
    TransitionEditWidget* panel = openPanel(t);
    EXPECT_FALSE(panel->alignable()) << "3000 ms from its neighbour";
    EXPECT_DOUBLE_EQ(panel->position(), 0);
    const std::string before = saved();
    // The slider still works: 30 % joins T with N and puts 300 ms before N's end.
    panel->moveSlider(30);
    EXPECT_EQ(t->leftSlice(), neighbour_);
    EXPECT_EQ(neighbour_->endTransition(), t);
    EXPECT_EQ(t->start(), 2700);
    EXPECT_FALSE(panel->oneSided());
    EXPECT_TRUE(panel->alignable());
    const std::string after = saved();
    ASSERT_EQ(stack().undoCount(), 1U) << "the join and the move are one step";
    stack().undo();
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(t->leftSlice(), nullptr);
    EXPECT_EQ(neighbour_->endTransition(), nullptr);
    EXPECT_TRUE(panel->oneSided()) << "the refresh after the undo shows it one-sided";
    EXPECT_EQ(panel->heading()->text(), LanguageProvider::getTransIndependent());
    stack().redo();
    EXPECT_EQ(saved(), after);
    EXPECT_EQ(neighbour_->endTransition(), t);

    // A one-sided transition with nothing to join (the last slice of the track): the slider changes
    // nothing.
    auto last = picture(20000, 1000, "x.png");
    auto alone = transition(20500, 500, last, nullptr);
    editor_->viewport().setEditingSlice(alone);
    ASSERT_EQ(panel->transition(), alone);
    EXPECT_DOUBLE_EQ(panel->position(), 100);
    panel->moveSlider(70);
    EXPECT_EQ(stack().undoCount(), 0U);
    EXPECT_EQ(alone->rightSlice(), nullptr);
    EXPECT_EQ(alone->start(), 20500);
    EXPECT_DOUBLE_EQ(panel->slider()->value(), 100) << "the slider shows the position again";
}

// The neighbour N already carries a transition O after it: joining T removes O in the same step; undo brings
// O back linked both ways (N points to O again, so N does not draw itself under O), and T one-sided.
TEST_F(JoinTest, JoiningRemovesTheNeighboursTransitionAndUndoRestoresItWithItsBackLinks) {
    auto o = transition(2500, 1000, neighbour_, nullptr, "over_white");
    auto right = picture(4000, 4000, "r.png");
    auto t = transition(4000, 1000, nullptr, right);
    ASSERT_EQ(neighbour_->endTransition(), o);
    TransitionEditWidget* panel = openPanel(t);
    ASSERT_TRUE(panel->alignable()) << "1000 ms from its neighbour";
    const std::string before = saved();

    panel->selectAlignment(TransitionAlignment::Centre);
    EXPECT_EQ(t->leftSlice(), neighbour_);
    EXPECT_EQ(t->start(), 2500) << "centred on N's end";
    EXPECT_EQ(neighbour_->endTransition(), t);
    EXPECT_EQ(right->startTransition(), t);
    EXPECT_EQ(project().transitions().size(), 1U);
    EXPECT_EQ(project().getTransitionByLeftSlice(neighbour_.get()), t);
    const std::string after = saved();
    ASSERT_EQ(stack().undoCount(), 1U);

    stack().undo();
    EXPECT_EQ(saved(), before);
    ASSERT_EQ(project().transitions().size(), 2U);
    EXPECT_EQ(o->leftSlice(), neighbour_);
    EXPECT_EQ(neighbour_->endTransition(), o) << "the restored transition's slice points back to it";
    EXPECT_EQ(project().getTransitionByLeftSlice(neighbour_.get()), o);
    EXPECT_EQ(t->leftSlice(), nullptr);
    EXPECT_EQ(right->startTransition(), t);
    EXPECT_TRUE(panel->oneSided());

    stack().redo();
    EXPECT_EQ(saved(), after);
    EXPECT_EQ(neighbour_->endTransition(), t);
    EXPECT_EQ(project().transitions().size(), 1U);
}

TEST_F(JoinTest, TheLayoutMakesTheTransitionAndAudioPanelsAndAnotherTransitionIsFollowed) {
    auto right = picture(6000, 4000, "r.png");
    auto first = transition(6000, 1000, nullptr, right);
    auto second = transition(2000, 800, neighbour_, nullptr, "scale_in");
    editor_->viewport().setEditingSlice(first);
    std::unique_ptr<QWidget> made(makeEditPanel(*editor_, LeftPane::Transition, {}, window_.get()));
    auto* panel = dynamic_cast<TransitionEditWidget*>(made.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->transition(), first);
    editor_->viewport().setEditingSlice(second);
    EXPECT_EQ(panel->transition(), second);
    EXPECT_EQ(panel->effectMenu()->value(), QStringLiteral("scale_in"));
    EXPECT_EQ(panel->durationBox()->committed(), 800);
    // A slice of another kind under edit is not the panel's: it stays on its transition.
    editor_->viewport().setEditingSlice(right);
    EXPECT_EQ(panel->transition(), second);
    made.reset();
    EXPECT_NE(std::unique_ptr<QWidget>(makeEditPanel(*editor_, LeftPane::Audio, {}, window_.get())), nullptr);
}

}  // namespace
