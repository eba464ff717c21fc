// The slider maps the pointer to real values over its range, in divisions or continuously, reacts in both
// looks and not at all while disabled; the scrolling text shows the end of a long text 100 ms after each
// change and lets the user scroll back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "support/qt_environment.h"
#include "ui/widget/parts/custom_slider.h"
#include "ui/widget/parts/manual_timer_source.h"
#include "ui/widget/parts/scroll_text_widget.h"

// Drives the slider and the scrolling text with simulated input and compares their values, signals
// and scroll positions, without looking at pixels. Slider tests fix the width, turn a fraction of
// the thumb's travel into a pointer position with at(), and record reports with a signal spy. The
// scrolling text runs on a ManualTimerSource, so its delay is tested to the millisecond without
// waiting; layout events must be processed before the clock is advanced. This printer stands in
// the global namespace because QString does, which is where googletest's lookup finds it.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace cutloom {
namespace {

using namespace std::chrono_literals;

// Registered while globals are initialised, so the set-up runs before the first test. Googletest
// takes ownership of the object; the pointer exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("app_ui_parts_slider"));

// The thumb travels 100 px in a 112 px slider (6 px at either end keep it inside).
constexpr int kWidth = 112;
// Turns a fraction of the travel into a point at half the slider's 20 px height. A whole percent
// is a whole pixel: 0.51 gives x = 57. Fractions above 1 are allowed and land past the thumb's
// range, as 1.2 gives x = 126.
QPoint at(double fraction) {
    return {6 + qRound(fraction * 100), 10};
}

// One row of the mapping table: a range, the pointer position and the value expected from it.
// Divisions that are absent or zero mean a continuous slider.
struct MappingCase {
    const char* name;
    double minimum, maximum;
    std::optional<int> divisions;
    double pointer;  // fraction of the travel
    double value;
};

void PrintTo(const MappingCase& c, std::ostream* os) {
    *os << c.name;
}

class SliderMapping : public ::testing::TestWithParam<MappingCase> {};

// The slider starts at its minimum, so a click that leads to another value must be reported
// exactly once and one that stays at the minimum not at all. The thumb is then compared with the
// snapped value and not with the pointer.
TEST_P(SliderMapping, AClickReportsTheValueUnderThePointer) {
    const MappingCase& c = GetParam();
    CustomSlider slider({c.minimum, c.minimum, c.maximum, c.divisions, CustomSlider::Look::Active});
    slider.resize(kWidth, 20);
    QSignalSpy changes(&slider, &CustomSlider::valueChanged);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, at(c.pointer));
    ASSERT_EQ(changes.count(), c.value == c.minimum ? 0 : 1);
    EXPECT_NEAR(slider.value(), c.value, 1e-9);
    // at() rounds to whole pixels and thumbX does not, hence the half pixel. For TileZoom, -1 lies
    // a third of the way along: 39 against about 39.33.
    EXPECT_NEAR(slider.thumbX(slider.value()), at((c.value - c.minimum) / (c.maximum - c.minimum)).x(), 0.5);
}

// In VolumeSnapsToAStep the pointer stands at 0.51 x 128 = 65.28, which snaps to 65. The last case
// has the same kind of range but zero divisions, and 37 comes back unrounded. The names become
// part of the test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    CallersSettings, SliderMapping,
    ::testing::Values(MappingCase{"Volume", 0, 128, 128, 0.5, 64},
                      MappingCase{"VolumeSnapsToAStep", 0, 128, 128, 0.51, 65},
                      MappingCase{"TileZoom", -3, 3, 6, 0.4, -1},          // 2.4 divisions: the nearest is 2
                      MappingCase{"PreviewZoom", 0, 0.7, 10, 0.33, 0.21},  // 3.3 divisions: 3
                      MappingCase{"TrackZoomEnd", 0, 24, 24, 1.2, 24},     // beyond the end: the maximum
                      MappingCase{"Continuous", 0, 100, std::nullopt, 0.25, 25},
                      MappingCase{"NoDivisionsWhenZero", 0, 100, 0, 0.37, 37}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CustomSlider, ADragReportsEveryNewValueInBothLooks) {
    for (const CustomSlider::Look look : {CustomSlider::Look::Active, CustomSlider::Look::Inactive}) {
        CustomSlider slider({0, 0, 100, 100, look});
        // With 100 divisions over 0 to 100 and a travel of 100 px, one pixel is one step, so the
        // pointer fractions read directly as the expected 10, 30 and 60.
        slider.resize(kWidth, 20);
        QSignalSpy changes(&slider, &CustomSlider::valueChanged);
        QTest::mousePress(&slider, Qt::LeftButton, {}, at(0.1));
        QTest::mouseMove(&slider, at(0.1));  // no change: no report
        QTest::mouseMove(&slider, at(0.3));
        QTest::mouseMove(&slider, at(0.6));
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, at(0.6));
        QTest::mouseMove(&slider, at(0.9));  // released: nothing
        QList<double> values;
        for (const QList<QVariant>& call : changes)
            values.append(call.first().toDouble());
        EXPECT_EQ(values, (QList<double>{10, 30, 60}));
    }
}

TEST(CustomSlider, ADisabledSliderIsInert) {
    CustomSlider slider({20, 0, 100, 100, CustomSlider::Look::Active});
    slider.resize(kWidth, 20);
    slider.setEnabled(false);
    QSignalSpy changes(&slider, &CustomSlider::valueChanged);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, at(0.8));
    // keyClick hands the key to the slider whether or not it has the focus, so it is the disabled
    // state that has to stop it.
    QTest::keyClick(&slider, Qt::Key_End);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(slider.value(), 20);
}

TEST(CustomSlider, KeysMoveByOneDivision) {
    CustomSlider slider({64, 0, 128, 128, CustomSlider::Look::Active});
    slider.resize(kWidth, 20);
    QSignalSpy changes(&slider, &CustomSlider::valueChanged);
    // A division is 128 / 128 = 1 here, so each arrow key changes the value by exactly 1.
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_EQ(slider.value(), 65);
    QTest::keyClick(&slider, Qt::Key_Left);
    QTest::keyClick(&slider, Qt::Key_Left);
    EXPECT_EQ(slider.value(), 63);
    QTest::keyClick(&slider, Qt::Key_End);
    EXPECT_EQ(slider.value(), 128);
    QTest::keyClick(&slider, Qt::Key_Right);  // already at the end: no report
    QTest::keyClick(&slider, Qt::Key_Home);
    EXPECT_EQ(slider.value(), 0);
    // Right, Left, Left, End and Home each changed the value; the Right pressed at the maximum did
    // not.
    EXPECT_EQ(changes.count(), 5);
    EXPECT_EQ(slider.focusPolicy(), Qt::NoFocus) << "neither a click nor Tab gives it the keyboard";
}

TEST(CustomSlider, TheOwnersCorrectionWins) {
    // The preview zoom clamps the slider's value to its own lower limit.
    CustomSlider slider({0.3, 0, 0.7, 10, CustomSlider::Look::Active});
    slider.resize(kWidth, 20);
    // The owner calls setValue from inside the slider's own signal. The slider must not write its
    // proposed value again after emitting, or the correction would be lost.
    QObject::connect(&slider, &CustomSlider::valueChanged, &slider,
                     [&](double value) { slider.setValue(std::max(value, 0.2)); });
    // The click proposes 0 and the handler raises it to 0.2. That is no multiple of the 0.07 step,
    // so the result also shows that setValue keeps a value between divisions.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, at(0));
    EXPECT_DOUBLE_EQ(slider.value(), 0.2);
}

class ScrollText : public ::testing::Test {
  protected:
    // Creates the widget afresh at a fixed 120 px width and waits until its layout is done, so the
    // scroll range can be read on return. The clock stands still meanwhile, which leaves the first
    // scroll still pending.
    void show(const QString& text) {
        widget_ = std::make_unique<ScrollTextWidget>(text, nullptr, &timers_);
        widget_->resize(120, 30);
        widget_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget_.get()));
        QCoreApplication::processEvents();
    }
    QScrollBar* bar() const { return widget_->horizontalScrollBar(); }

    // Must stay declared before the widget, which holds its address: members are destroyed in
    // reverse order, so the widget goes first.
    ManualTimerSource timers_;
    std::unique_ptr<ScrollTextWidget> widget_;
};

TEST_F(ScrollText, AShortTextDoesNotMove) {
    show(QStringLiteral("a.mp4"));
    // Lets the full delay pass, so the value of 0 below means that the text stays put and not that
    // the timer has yet to fire.
    timers_.advance(100ms);
    EXPECT_EQ(bar()->maximum(), 0);
    EXPECT_EQ(bar()->value(), 0);
}

TEST_F(ScrollText, ALongTextShowsItsEnd100msAfterEachChange) {
    show(QStringLiteral("/home/someone/Videos/holidays/2024/the-longest-file-name-of-the-trip.mp4"));
    ASSERT_GT(bar()->maximum(), 0);
    // Checks both sides of the limit: nothing has moved after 99 ms, and one more millisecond
    // brings the end into view.
    timers_.advance(99ms);
    EXPECT_EQ(bar()->value(), 0);
    timers_.advance(1ms);
    EXPECT_EQ(bar()->value(), bar()->maximum());

    // The user scrolls back with the wheel; it stays there until the text changes.
    QWheelEvent wheel(QPointF(10, 10), widget_->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent to the viewport, the part of a scroll area that receives wheel events. One notch of an
    // ordinary vertical wheel has to move the horizontal bar.
    QApplication::sendEvent(widget_->viewport(), &wheel);
    EXPECT_LT(bar()->value(), bar()->maximum());
    const int scrolledBack = bar()->value();
    // Ten times the delay: a timer that kept repeating would pull the text back to its end and
    // undo the user's scrolling.
    timers_.advance(1s);
    EXPECT_EQ(bar()->value(), scrolledBack);

    widget_->setText(QStringLiteral("/an/even/longer/path/to/another/clip/whose/name/goes/on/and/on.mov"));
    // The new text changes the scroll range through pending layout events. They have to run before
    // the timer fires, or the jump could aim at the old maximum.
    QCoreApplication::processEvents();
    timers_.advance(100ms);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_TRUE(widget_->label()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

}  // namespace
}  // namespace cutloom
