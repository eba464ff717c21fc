// The timer sources of the controls: the hand-stepped clock fires its timers in deadline order, repeats
// periodic ones as often as they fit, and copes with timers started, stopped or deleted by a timeout; the
// Qt source's timers fire on the event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <string>
#include <vector>

#include "support/qt_environment.h"
#include "ui/widget/parts/manual_timer_source.h"

namespace cutloom {
namespace {

using namespace std::chrono_literals;

[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("app_ui_parts_timers"));

TEST(ManualTimerSource, FiresInDeadlineOrderAndRepeatsPeriodicTimers) {
    ManualTimerSource source;
    std::vector<std::string> fired;
    auto once = source.createTimer(TimerSource::Repeat::Once);
    auto periodic = source.createTimer(TimerSource::Repeat::Periodic);
    QObject::connect(once.get(), &ControlTimer::timeout,
                     [&] { fired.push_back("once@" + std::to_string(source.now().count())); });
    QObject::connect(periodic.get(), &ControlTimer::timeout,
                     [&] { fired.push_back("tick@" + std::to_string(source.now().count())); });
    once->start(250ms);
    periodic->start(100ms);
    source.advance(350ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"tick@100", "tick@200", "once@250", "tick@300"}));
    EXPECT_FALSE(once->isActive());
    EXPECT_TRUE(periodic->isActive());
    EXPECT_EQ(source.now(), 350ms);
    EXPECT_EQ(source.activeCount(), 1);
}

TEST(ManualTimerSource, ARestartMovesTheDeadline) {
    ManualTimerSource source;
    int fired = 0;
    auto timer = source.createTimer(TimerSource::Repeat::Once);
    QObject::connect(timer.get(), &ControlTimer::timeout, [&] { ++fired; });
    timer->start(1s);
    source.advance(900ms);
    timer->start(1s);
    source.advance(900ms);
    EXPECT_EQ(fired, 0);
    source.advance(100ms);
    EXPECT_EQ(fired, 1);
    timer->start(1s);
    timer->stop();
    source.advance(5s);
    EXPECT_EQ(fired, 1);
}

TEST(ManualTimerSource, ATimeoutMayDeleteOrStartTimers) {
    ManualTimerSource source;
    auto first = source.createTimer(TimerSource::Repeat::Once);
    auto second = source.createTimer(TimerSource::Repeat::Once);
    int secondFired = 0;
    QObject::connect(second.get(), &ControlTimer::timeout, [&] { ++secondFired; });
    QObject::connect(first.get(), &ControlTimer::timeout, [&] {
        first.reset();        // deletes the timer that is firing, after its signal
        second->start(50ms);  // falls due within the same step
    });
    first->start(100ms);
    source.advance(200ms);
    EXPECT_FALSE(first);
    EXPECT_EQ(secondFired, 1);

    auto outliving = std::make_unique<ManualTimerSource>()->createTimer(TimerSource::Repeat::Once);
    outliving->start(1ms);  // its source is gone: it never fires and does no harm
    EXPECT_TRUE(outliving->isActive());
}

TEST(QtTimerSource, FiresOnTheEventLoop) {
    auto timer = TimerSource::qt().createTimer(TimerSource::Repeat::Once);
    int fired = 0;
    QObject::connect(timer.get(), &ControlTimer::timeout, [&] { ++fired; });
    timer->start(1ms);
    EXPECT_TRUE(timer->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(fired, 1, 5000);
    EXPECT_FALSE(timer->isActive());
}

}  // namespace
}  // namespace cutloom
