// Calls answered from several threads at once while the engine ends: every caller hears exactly once while
// its loop runs, and every answer that does not reach its caller gives back what it hands over exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "embedder/engine.h"
#include "embedder/event_loop_thread.h"
#include "embedder/method_channel.h"

namespace embedder {
namespace {

constexpr int kCalls = 64;
constexpr int kAnswerers = 4;  // each answers every call: all but one answer per call are refused

enum class EngineEnd { BeforeAnswers, RacingAnswers, AfterAnswers };
enum class CallerLoop { Runs, EndedBeforeAnswers };

struct EndCase {
    const char* name;
    EngineEnd engineEnd;
    CallerLoop callerLoop;
};

void PrintTo(const EndCase& end, std::ostream* out) {
    *out << end.name;
}

class ChannelEndRace : public ::testing::TestWithParam<EndCase> {};

TEST_P(ChannelEndRace, EachCallerHearsOnceAndEachUndeliveredAnswerIsGivenBackOnce) {
    const EndCase end = GetParam();
    EventLoopThread uiThread("ui");
    auto caller = std::make_unique<EventLoopThread>("caller");
    auto engine = std::make_unique<Engine>(uiThread.loop());
    MethodChannel host(engine->platformMessenger(), "attack");
    MethodChannel ui(engine->uiMessenger(), "attack");

    std::mutex mutex;
    std::vector<MethodResult> held;  // guarded by mutex: filled on the platform thread
    std::promise<void> allHeld;
    host.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
        std::lock_guard lock(mutex);
        held.push_back(std::move(result));
        if (held.size() == kCalls) allHeld.set_value();
    });

    std::vector<std::atomic<int>> heard(kCalls);
    std::vector<std::atomic<int>> heardValue(kCalls);
    std::vector<std::atomic<int>> givenBack(kCalls);
    std::atomic<int> callbacks{0};
    std::promise<void> allHeard;
    caller->loop()->post([&] {
        for (int i = 0; i < kCalls; ++i)
            ui.invokeMethod("m", Value(i), [&, i](const MethodResponse& response) {
                ++heard[i];
                if (response.isSuccess()) ++heardValue[i];
                if (++callbacks == kCalls) allHeard.set_value();
            });
    });
    ASSERT_EQ(allHeld.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    std::vector<MethodResult> results;
    {
        std::lock_guard lock(mutex);
        results = held;  // the host keeps the originals until the answers are given
    }
    if (end.callerLoop == CallerLoop::EndedBeforeAnswers) caller->stop();
    if (end.engineEnd == EngineEnd::BeforeAnswers) engine.reset();

    std::atomic<bool> go{false};
    std::vector<std::thread> answerers;
    for (int a = 0; a < kAnswerers; ++a)
        answerers.emplace_back([&, a] {
            while (!go)
                std::this_thread::yield();
            for (int k = 0; k < kCalls; ++k) {
                const int i = (k + a * 7) % kCalls;  // each answerer starts elsewhere
                results[i].respond(MethodResponse::success(Value(a)), [&givenBack, i] { ++givenBack[i]; });
            }
        });
    go = true;
    if (end.engineEnd == EngineEnd::RacingAnswers) engine.reset();
    for (std::thread& answerer : answerers)
        answerer.join();
    if (end.engineEnd == EngineEnd::AfterAnswers) engine.reset();

    if (end.callerLoop == CallerLoop::Runs) {
        ASSERT_EQ(allHeard.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
        caller->stop();  // every answer task has run or been dropped once this returns
    }
    {
        std::lock_guard lock(mutex);
        held.clear();
    }
    results.clear();
    uiThread.stop();

    // results[i] is the call with argument i: one caller's calls arrive in sending order.
    for (int i = 0; i < kCalls; ++i) {
        SCOPED_TRACE(i);
        if (end.callerLoop == CallerLoop::Runs) {
            EXPECT_EQ(heard[i].load(), 1);
        } else {
            EXPECT_EQ(heard[i].load(), 0);
        }
        if (end.engineEnd == EngineEnd::AfterAnswers && end.callerLoop == CallerLoop::Runs) {
            EXPECT_EQ(heardValue[i].load(), 1);
        }
        if (end.engineEnd == EngineEnd::BeforeAnswers) {
            EXPECT_EQ(heardValue[i].load(), 0);
        }
        // Every answer that did not become the caller's value was given back, exactly once.
        EXPECT_EQ(givenBack[i].load(), kAnswerers - heardValue[i].load());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ChannelEndRace,
    ::testing::Values(
        EndCase{"engine_ends_first", EngineEnd::BeforeAnswers, CallerLoop::Runs},
        EndCase{"engine_ends_while_answered", EngineEnd::RacingAnswers, CallerLoop::Runs},
        EndCase{"engine_ends_after", EngineEnd::AfterAnswers, CallerLoop::Runs},
        EndCase{"caller_gone_engine_first", EngineEnd::BeforeAnswers, CallerLoop::EndedBeforeAnswers},
        EndCase{"caller_gone_racing", EngineEnd::RacingAnswers, CallerLoop::EndedBeforeAnswers},
        EndCase{"caller_gone_engine_after", EngineEnd::AfterAnswers, CallerLoop::EndedBeforeAnswers}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace embedder
