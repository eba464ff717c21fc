// The spin box: its grid anchored at the initial value, the input filter, the report at once and the
// correction one second after the last off-grid keystroke, the arrows, and the end of an edit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <limits>

#include "support/qt_environment.h"
#include "ui/widget/parts/custom_spin_box.h"
#include "ui/widget/parts/editor_keys.h"
#include "ui/widget/parts/manual_timer_source.h"
#include "ui/widget/parts/spin_box_arrow.h"
#include "ui/widget/parts/spin_box_grid.h"
#include "ui/widget/parts/spin_box_input_filter.h"

// Readable failures: gtest prints a QString as its text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace cutloom {
namespace {

using namespace std::chrono_literals;

// The variable exists for its initializer's side effect: the environment is registered during
// static initialization, before any test runs. gtest takes ownership of the object, so nothing
// here deletes it.
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("app_ui_parts_spin_box"));

// Each row builds a grid from its range, step and anchor and snaps one typed value. Grid values
// are anchor + n * step, so the anchor decides which numbers count as on the grid: with step 5,
// anchor 3 turns 9 into 8, where anchor 0 would give 5.
TEST(SpinBoxGrid, SnapsToTheGridAtOrBelowWithinTheRange) {
    struct Case {
        int minimum, maximum, step, anchor;
        // 64 bits wide, so that a typed number beyond the int range reaches snap() unchanged and
        // is brought into the range there.
        qint64 typed;
        int snapped;
    };
    const Case cases[] = {
        {90, 3840, 2, 1920, 1921, 1920},  // off the grid: the value below
        {90, 3840, 2, 1920, 50, 90},      // below the range: the minimum, which is on the grid
        {90, 3840, 2, 1920, 5000, 3840},
        {90, 3840, 2, 1920, std::numeric_limits<qint64>::min() + 1, 90},
        {-10, 10, 1, 0, -10, -10},
        {0, 100, 5, 3, 9, 8},    // anchored at 3: 3, 8, 13, ...
        {0, 100, 5, 3, 2, 3},    // the grid value below (-2) leaves the range: the one above
        {11, 12, 5, 0, 11, 11},  // no grid value in the range: the clamped value
        {0, 100, 0, 0, 7, 7},    // a step below 1 counts as 1
    };
    for (const Case& c : cases) {
        const SpinBoxGrid grid(c.minimum, c.maximum, c.step, c.anchor);
        EXPECT_EQ(grid.snap(c.typed), c.snapped) << c.minimum << ".." << c.maximum << " step " << c.step
                                                 << " anchor " << c.anchor << " typed " << c.typed;
    }
    // The offset is the mathematical modulo.
    EXPECT_EQ(SpinBoxGrid(-100, 100, 5, 0).offset(-1), 4);
    // C++'s % would give -1 for -1 and 5, and subtracting that would round up to 0. With an offset
    // of 4, -1 goes down to -5, so snapping goes downwards on both sides of the anchor. A value
    // equal to the anchor has offset 0.
    EXPECT_EQ(SpinBoxGrid(-100, 100, 5, 3).offset(3), 0);
}

// Text that is empty, a lone sign or not a number reads as 0. Numbers too long for 64 bits
// saturate at kMax or -kMax, so the lower limit is one above the smallest qint64.
TEST(SpinBoxGrid, ReadsTheValueOfAText) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const std::pair<const char*, qint64> cases[] = {{"", 0},
                                                    {"-", 0},
                                                    {"+", 0},
                                                    {"+5", 5},
                                                    {"-12", -12},
                                                    {"007", 7},
                                                    {"99999999999999999999", kMax},
                                                    {"-99999999999999999999", -kMax},
                                                    {"1a", 0}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(SpinBoxGrid::textValue(QString::fromLatin1(text)), value) << text;
}

// The upper limit is enforced at every keystroke, but a minimum of 1 or more is not: to type 1280
// into 90..3840 the user must pass through "1" and "12". With a minimum below 1, a number under it
// is refused at once.
TEST(SpinBoxInputFilter, AcceptsSignedDigitsWithinTheLimits) {
    struct Case {
        int minimum, maximum;
        QString text;
        bool accepted;
    };
    const Case cases[] = {
        {90, 3840, "", true},
        {90, 3840, "-", false},  // a lone "-" only when the minimum is below 0
        {90, 3840, "3", true},   // below a minimum of 1 or more: accepted while typing
        {90, 3840, "-5", true},
        {90, 3840, "+3", true},
        {90, 3840, "3840", true},
        {90, 3840, "3841", false},
        {90, 3840, "12a", false},
        {90, 3840, "+", false},
        {90, 3840, "1.5", false},
        {0, 100, "-", false},
        {0, 100, "-1", false},  // below a minimum under 1
        {0, 100, "0", true},
        {-10, 10, "-", true},
        {-10, 10, "-10", true},
        {-10, 10, "-11", false},
        {-10, 10, QStringLiteral(u"\u0661"), false},  // a digit, but not an ASCII one
        {-10, 10, "99999999999999999999999", false},
    };
    for (const Case& c : cases) {
        const SpinBoxInputFilter filter(c.minimum, c.maximum);
        // validate() takes both arguments by non-const reference, so it needs named variables. The
        // copy leaves the row intact for the failure message.
        QString text = c.text;
        int position = 0;
        // Intermediate and Invalid both count as refused here; a text still being typed has to be
        // Acceptable.
        EXPECT_EQ(filter.validate(text, position) == QValidator::Acceptable, c.accepted)
            << c.minimum << ".." << c.maximum << " \"" << c.text.toStdString() << "\"";
    }
}

// A spin box in a window beside another field, on a hand-stepped clock.
class SpinBoxTest : public ::testing::Test {
  protected:
    // Options are filled in the order minimum, maximum, initial, step, and then the enabled flag.
    // The box and its neighbour are children of window_, which deletes them. The spies are
    // attached after construction, so they record only what happens from then on.
    void make(CustomSpinBox::Options options) {
        options.timers = &timers_;
        box_ = new CustomSpinBox(options, &window_);
        other_ = new QLineEdit(&window_);
        auto* column = new QVBoxLayout(&window_);
        column->addWidget(box_);
        column->addWidget(other_);
        changes_ = std::make_unique<QSignalSpy>(box_, &CustomSpinBox::valueChanged);
        finishes_ = std::make_unique<QSignalSpy>(box_, &CustomSpinBox::editFinished);
        window_.show();
        QApplication::setActiveWindow(&window_);
        // Focus changes need an active window, and the tests rely on them to end an edit. A
        // failure here leaves make() only; the calling test would carry on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        box_->field()->setFocus();
    }

    // Replaces the whole text by typing, one keystroke at a time.
    void type(const QString& keys) {
        // With everything selected, the first accepted key replaces the old text. Empty keys leave
        // the text in place, merely selected.
        box_->field()->selectAll();
        QTest::keyClicks(box_->field(), keys);
    }

    // Both signals carry the value as their first argument; the list keeps the order of emission,
    // repeated values included.
    static QList<int> values(const QSignalSpy& spy) {
        QList<int> all;
        for (const QList<QVariant>& call : spy)
            all.append(call.first().toInt());
        return all;
    }
    QList<int> changes() const { return values(*changes_); }
    QList<int> finishes() const { return values(*finishes_); }
    QString text() const { return box_->field()->text(); }

    // Declared before window_ and so destroyed after it: the box holds a pointer to this clock and
    // may still drop a timer while the window deletes it.
    ManualTimerSource timers_;
    QWidget window_;
    CustomSpinBox* box_ = nullptr;
    QLineEdit* other_ = nullptr;
    std::unique_ptr<QSignalSpy> changes_;
    std::unique_ptr<QSignalSpy> finishes_;
};

// One row of the typing test. The step comes before the initial value here, the reverse of the
// box's options, so the test passes the fields by name. The initial value is also the grid's
// anchor.
struct TypingCase {
    const char* name;
    int minimum, maximum;
    std::optional<int> step;
    int initial;
    const char* keys;
    QList<int> reported;  // one report per accepted keystroke
    const char* textAtOnce;
    const char* textOneSecondLater;
};

// gtest finds this overload through the type's namespace and shows the case's name instead of the
// raw bytes of the struct.
void PrintTo(const TypingCase& c, std::ostream* os) {
    *os << c.name;
}

class SpinBoxTyping : public SpinBoxTest, public ::testing::WithParamInterface<TypingCase> {};

// Reports carry the snapped value while the text stays as typed. For "1921" the texts 1, 19, 192
// and 1921 report 90, 90, 192 and 1920; the repeated 90 is reported again.
TEST_P(SpinBoxTyping, ReportsAtOnceAndCorrectsTheTextASecondLater) {
    const TypingCase& c = GetParam();
    make({c.minimum, c.maximum, c.initial, c.step});
    type(QString::fromLatin1(c.keys));
    EXPECT_EQ(changes(), c.reported);
    EXPECT_EQ(text(), QString::fromLatin1(c.textAtOnce));
    // The clock stands still during typing, so the delay runs from here. Steps of 999 ms and 1 ms
    // pin the correction to exactly one second.
    timers_.advance(999ms);
    EXPECT_EQ(text(), QString::fromLatin1(c.textAtOnce));
    timers_.advance(1ms);
    EXPECT_EQ(text(), QString::fromLatin1(c.textOneSecondLater));
    EXPECT_EQ(changes(), c.reported) << "the correction reports nothing more";
    EXPECT_TRUE(finishes().isEmpty());
}

// The names become part of the test names, so they must be unique and use only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpinBoxTyping,
    ::testing::Values(
        TypingCase{"OffTheGrid", 90, 3840, 2, 1920, "1921", {90, 90, 192, 1920}, "1921", "1920"},
        // The last keystroke (5000 > maximum) is refused: the text stays, nothing is reported.
        TypingCase{"AboveTheMaximum", 90, 3840, 2, 1920, "5000", {90, 90, 500}, "500", "500"},
        TypingCase{"BelowTheMinimum", 90, 3840, 2, 1920, "50", {90, 90}, "50", "90"},
        TypingCase{"OnTheGrid", 90, 3840, 2, 1920, "1280", {90, 90, 128, 1280}, "1280", "1280"},
        // With a minimum of 0 a "-" cannot be typed; the "5" replaces nothing typed before.
        TypingCase{"NoMinusAboveZero", 0, 100, std::nullopt, 7, "-5", {5}, "5", "5"},
        TypingCase{"MinusBelowZero", -10, 10, std::nullopt, 0, "-5", {0, -5}, "-5", "-5"},
        TypingCase{"NoStepMeansOne", 0, 100, std::nullopt, 0, "37", {3, 37}, "37", "37"}),
    [](const auto& info) { return std::string(info.param.name); });

// The "1" would be corrected at 1000 ms, but the "9" typed at 900 ms moves that to 1900 ms. At
// 1800 ms the text is still "19"; at 1900 ms it becomes 90.
TEST_F(SpinBoxTest, EachKeystrokeRestartsTheCorrectionDelay) {
    make({90, 3840, 1920, 2});
    type(QStringLiteral("1"));
    timers_.advance(900ms);
    QTest::keyClick(box_->field(), Qt::Key_9);
    timers_.advance(900ms);
    EXPECT_EQ(text(), QStringLiteral("19"));
    timers_.advance(100ms);
    EXPECT_EQ(text(), QStringLiteral("90"));
}

TEST_F(SpinBoxTest, ArrowsStepByTheStepWithinTheRangeAndTakeTheFocus) {
    make({90, 3840, 1920, 2});
    other_->setFocus();
    // An off-grid start: the grid holds even numbers, and 3839 + 2 would pass the maximum, so the
    // click ends at 3840.
    box_->setValue(3839);
    QTest::mouseClick(box_->upArrow(), Qt::LeftButton);
    EXPECT_EQ(text(), QStringLiteral("3840"));
    QTest::mouseClick(box_->upArrow(), Qt::LeftButton);
    EXPECT_EQ(text(), QStringLiteral("3840")) << "stops at the maximum";
    EXPECT_TRUE(box_->field()->hasFocus());

    box_->field()->clear();
    QTest::mouseClick(box_->downArrow(), Qt::LeftButton);
    EXPECT_EQ(text(), QStringLiteral("90")) << "an empty text counts as 0, clamped to the minimum";
    // One report for each of the three clicks, even the one that could not move. Neither
    // setValue() nor clear() adds one.
    EXPECT_EQ(changes(), (QList<int>{3840, 3840, 90}));

    // The Up and Down keys do the same from the keyboard.
    QTest::keyClick(box_->field(), Qt::Key_Up);
    QTest::keyClick(box_->field(), Qt::Key_Up);
    QTest::keyClick(box_->field(), Qt::Key_Down);
    EXPECT_EQ(text(), QStringLiteral("92"));
    // mid(3) skips the reports of the mouse clicks; from 90 the keys go to 92, 94 and back to 92.
    EXPECT_EQ(changes().mid(3), (QList<int>{92, 94, 92}));
}

TEST_F(SpinBoxTest, LeavingAnEmptyFieldSetsZeroAndFinishesTheEdit) {
    make({0, 100, 5, std::nullopt});
    // Typing nothing only selects the initial "5", so the Backspace below empties the field.
    type(QString());
    QTest::keyClick(box_->field(), Qt::Key_Backspace);
    EXPECT_EQ(text(), QString());
    other_->setFocus();
    EXPECT_EQ(text(), QStringLiteral("0"));
    EXPECT_EQ(finishes(), QList<int>{0});
}

TEST_F(SpinBoxTest, LeavingFinishesWithTheCorrectedValue) {
    make({90, 3840, 1920, 2});
    type(QStringLiteral("95"));
    other_->setFocus();
    // The edit ends before the delay has run, so leaving corrects at once: 95 is odd, and the even
    // grid gives 94.
    EXPECT_EQ(finishes(), QList<int>{94});
    timers_.advance(1s);
    EXPECT_EQ(text(), QStringLiteral("94"));
}

TEST_F(SpinBoxTest, PressingAnArrowDoesNotFinishTheEditButLeavingLaterDoes) {
    make({0, 100, 50, std::nullopt});
    type(QStringLiteral("7"));
    // Press and release are sent apart so that the focus can be checked while the button is down,
    // when a focus loss would have ended the edit.
    QTest::mousePress(box_->upArrow(), Qt::LeftButton);
    EXPECT_TRUE(box_->field()->hasFocus()) << "the arrows never take the focus";
    QTest::mouseRelease(box_->upArrow(), Qt::LeftButton);
    EXPECT_EQ(text(), QStringLiteral("8"));
    EXPECT_TRUE(finishes().isEmpty());
    other_->setFocus();
    EXPECT_EQ(finishes(), QList<int>{8});
}

TEST_F(SpinBoxTest, EnterFinishesTheEditAndKeepsTheFocus) {
    make({0, 100, 50, std::nullopt});
    type(QStringLiteral("42"));
    QTest::keyClick(box_->field(), Qt::Key_Return);
    EXPECT_EQ(finishes(), QList<int>{42});
    EXPECT_TRUE(box_->field()->hasFocus());
}

TEST_F(SpinBoxTest, ADisabledBoxIgnoresItsArrowsAndShowsGreyText) {
    // The last option disables the box.
    make({0, 100, 50, 1, false});
    QTest::mouseClick(box_->upArrow(), Qt::LeftButton);
    EXPECT_EQ(text(), QStringLiteral("50"));
    EXPECT_TRUE(changes().isEmpty());
    const QPalette palette = box_->field()->palette();
    EXPECT_NE(palette.color(QPalette::Disabled, QPalette::Text),
              palette.color(QPalette::Active, QPalette::Text));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), QColor(0x99, 0x99, 0x99));
}

TEST_F(SpinBoxTest, AValueSetFromOutsideIsNotReportedAndKeepsTheAnchor) {
    make({0, 100, 3, 5});
    type(QStringLiteral("9"));
    // 40 is off the grid, which runs 3, 8, ..., 38, 43, yet it stays as set: a value from outside
    // is not snapped. The earlier 9 was reported as 8 and left a correction pending.
    box_->setValue(40);
    EXPECT_EQ(text(), QStringLiteral("40"));
    timers_.advance(2s);
    EXPECT_EQ(text(), QStringLiteral("40")) << "the pending correction was dropped";
    EXPECT_EQ(changes(), QList<int>{8});
    EXPECT_EQ(box_->grid().anchor(), 3);
    EXPECT_EQ(box_->value(), 40);
}

TEST_F(SpinBoxTest, TheFieldKeepsTheEditorsKeys) {
    make({0, 100, 50, std::nullopt});
    // An unset property reads as false, so this fails unless the box marks its field.
    EXPECT_TRUE(box_->field()->property(kKeepsEditorKeysProperty).toBool());
}

TEST_F(SpinBoxTest, DeletingTheBoxDropsItsCorrection) {
    make({90, 3840, 1920, 2});
    type(QStringLiteral("1"));
    EXPECT_EQ(timers_.activeCount(), 1);
    // The window no longer owns the box after this, and box_ dangles, so nothing below may use it.
    // Advancing past the delay shows that no timeout reaches the deleted box.
    delete box_;
    EXPECT_EQ(timers_.activeCount(), 0);
    timers_.advance(2s);
}

}  // namespace
}  // namespace cutloom
