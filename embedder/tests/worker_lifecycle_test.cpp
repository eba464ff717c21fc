// A worker's start and end as its owner sees them: early commands, "exit" during a sleep, stop() when the
// handle goes away, the destructor's wait, and the end notice after the thread's own clean-up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "embedder/lifetime.h"
#include "embedder/worker_thread.h"
#include "support/loop_runner.h"

namespace embedder {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Sleeps on the worker's loop until "exit".
Task<void> sleepUntilExit(WorkerContext& context, std::chrono::milliseconds step) {
    while (true) {
        const bool slept = co_await context.sleep(step);
        if (!slept) break;
    }
}

class WorkerLifecycleTest : public ::testing::Test {
  protected:
    void TearDown() override { EXPECT_EQ(WorkerThread::runningThreads(), 0); }

    testing::LoopRunner runner_;
};

// When the body sets its command handler: at once, or only after it has awaited something first.
enum class HandlerSet { AtOnce, AfterAnAwait };

class EarlyCommands : public WorkerLifecycleTest, public ::testing::WithParamInterface<HandlerSet> {};

TEST_P(EarlyCommands, WaitForTheBodysHandlerAndArriveInOrder) {
    const HandlerSet handlerSet = GetParam();
    std::optional<Value> received;
    WorkerThread::Options options;
    options.name = "early";
    options.onMessage = [&](Value message, MessageReply) {
        received = std::move(message);
        runner_.finish();
    };
    std::unique_ptr<WorkerThread> worker;
    ASSERT_TRUE(runner_.run(
        [&] {
            worker = std::make_unique<WorkerThread>(options);
            EXPECT_TRUE(worker->post(1));  // before start()
            EXPECT_TRUE(worker->post(2));
            worker->start([handlerSet](WorkerContext& context) -> Task<void> {
                if (handlerSet == HandlerSet::AfterAnAwait) co_await sleepFor(20ms);
                Value::List seen;
                context.setCommandHandler([&seen, &context](const Value& command) {
                    seen.push_back(command);
                    if (command == Value("last")) context.owner().post(seen);
                });
                co_await sleepUntilExit(context, 5ms);
            });
            EXPECT_TRUE(worker->post(3));  // right after start(): the body has not run yet
            EXPECT_TRUE(worker->post("last"));
        },
        5s));
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, Value(Value::List{1, 2, 3, "last"}));
    worker.reset();
}

INSTANTIATE_TEST_SUITE_P(Handlers, EarlyCommands,
                         ::testing::Values(HandlerSet::AtOnce, HandlerSet::AfterAnAwait),
                         [](const auto& info) {
                             return std::string(info.param == HandlerSet::AtOnce ? "at_once"
                                                                                 : "after_an_await");
                         });

TEST_F(WorkerLifecycleTest, SleepEndsAtOnceOnExitAndNeverForOtherCommands) {
    std::optional<Value> report;
    WorkerThread::Options options;
    options.name = "sleeper";
    options.onMessage = [&](Value message, MessageReply) { report = std::move(message); };
    std::unique_ptr<WorkerThread> worker;
    Clock::duration stopTook{};
    auto scenario = [&]() -> Task<void> {
        worker = std::make_unique<WorkerThread>(options);
        worker->start([](WorkerContext& context) -> Task<void> {
            Clock::time_point start = Clock::now();
            const bool poked = co_await context.sleep(100ms);  // "poke" arrives meanwhile
            const bool pokedWaitedFully = Clock::now() - start >= 100ms;
            context.owner().post("first sleep over");
            const bool exited = co_await context.sleep(60s);  // "exit" arrives meanwhile
            start = Clock::now();
            const bool again = co_await context.sleep(60s);  // exit was requested before
            const bool againAtOnce = Clock::now() - start < 1s;
            context.owner().post(Value::List{poked, pokedWaitedFully, exited, again, againAtOnce});
        });
        co_await sleepFor(10ms);
        worker->post("poke");
        while (!report)
            co_await sleepFor(1ms);
        co_await sleepFor(10ms);  // the worker is in its long sleep now
        const Clock::time_point stopping = Clock::now();
        co_await worker->stop();
        stopTook = Clock::now() - stopping;
        runner_.finish();
    };
    ASSERT_TRUE(runner_.run([&] { scenario().detach(); }, 20s));
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, Value(Value::List{true, true, false, false, true}));
    EXPECT_LT(stopTook, 5s);
    worker.reset();
}

// What the body is doing when its handle is destroyed without a stop().
enum class BodyState { Sleeping, AwaitingTheOwner, Stepping };

class HandleDestroyed : public WorkerLifecycleTest, public ::testing::WithParamInterface<BodyState> {};

TEST_P(HandleDestroyed, EndsTheWorkerBeforeTheDestructorReturns) {
    const BodyState state = GetParam();
    // Owned by the owner's side and destroyed right after the handle: the body writes it on its way out.
    auto ownerRecord = std::make_unique<std::atomic<int>>(0);
    std::atomic<bool> requestAnswered{true};
    std::unique_ptr<WorkerThread> worker;
    bool bodyEndedFirst = false;
    bool lateAnswerRefused = false;
    auto release = [&] {
        worker.reset();
        bodyEndedFirst = ownerRecord->load() == 1 && WorkerThread::runningThreads() == 0;
        ownerRecord.reset();
        runner_.finish();
    };
    WorkerThread::Options options;
    options.name = "dropped";
    options.onMessage = [&](Value, MessageReply reply) {
        release();  // from inside the owner's handler, with the worker's request unanswered
        lateAnswerRefused = reply.sent() && !reply.send("too late");
    };
    ASSERT_TRUE(runner_.run(
        [&] {
            worker = std::make_unique<WorkerThread>(options);
            worker->start(
                [state, record = ownerRecord.get(), &requestAnswered](WorkerContext& context) -> Task<void> {
                    if (state == BodyState::AwaitingTheOwner) {
                        Value request("raster");
                        const std::optional<Value> answer = co_await context.owner().request(request);
                        requestAnswered = answer.has_value();
                    } else if (state == BodyState::Sleeping) {
                        co_await sleepUntilExit(context, 60s);
                    } else {
                        while (!context.exitRequested())
                            co_await sleepFor(1ms);  // one work step
                    }
                    *record = 1;
                });
            if (state != BodyState::AwaitingTheOwner) runner_.loop()->postDelayed(20ms, release);
        },
        5s));
    EXPECT_TRUE(bodyEndedFirst);
    if (state == BodyState::AwaitingTheOwner) {
        EXPECT_FALSE(requestAnswered);
        EXPECT_TRUE(lateAnswerRefused);
    }
}

INSTANTIATE_TEST_SUITE_P(States, HandleDestroyed,
                         ::testing::Values(BodyState::Sleeping, BodyState::AwaitingTheOwner,
                                           BodyState::Stepping),
                         [](const auto& info) {
                             switch (info.param) {
                                 case BodyState::Sleeping:
                                     return std::string("sleeping");
                                 case BodyState::AwaitingTheOwner:
                                     return std::string("awaiting_the_owner");
                                 case BodyState::Stepping:
                                     break;
                             }
                             return std::string("stepping");
                         });

// An owner shaped like a preview panel: its member coroutine stops its worker and then updates itself, if it
// still exists.
class PreviewOwner {
  public:
    PreviewOwner(std::function<void()> onExit) {
        WorkerThread::Options options;
        options.name = "preview";
        options.onExit = std::move(onExit);
        worker_ = std::make_unique<WorkerThread>(options);
        worker_->start([](WorkerContext& context) { return sleepUntilExit(context, 2ms); });
    }

    Task<void> close(int& resumed) {
        const LifetimeToken alive = lifetime_.token();
        co_await worker_->stop();
        ++resumed;  // caller-owned: fine either way
        if (!alive) co_return;
        closed_ = true;
    }
    bool closed() const { return closed_; }

  private:
    Lifetime lifetime_;
    std::unique_ptr<WorkerThread> worker_;
    bool closed_ = false;
};

// Who destroys the owner while close() awaits the worker's end.
enum class Releaser { Nobody, OnExit, ALaterTask };

class StopWaiters : public WorkerLifecycleTest, public ::testing::WithParamInterface<Releaser> {};

TEST_P(StopWaiters, AreWokenWhateverReleasesTheHandle) {
    const Releaser releaser = GetParam();
    std::unique_ptr<PreviewOwner> owner;
    int exits = 0;
    int resumed = 0;
    bool closedWhileAlive = false;
    auto scenario = [&]() -> Task<void> {
        owner = std::make_unique<PreviewOwner>([&] {
            ++exits;
            if (releaser == Releaser::OnExit) owner.reset();
        });
        if (releaser == Releaser::ALaterTask) runner_.loop()->post([&] { owner.reset(); });
        co_await owner->close(resumed);
        closedWhileAlive = owner && owner->closed();
        runner_.loop()->post([&] { runner_.finish(); });  // lets onExit run first
    };
    ASSERT_TRUE(runner_.run([&] { scenario().detach(); }, 5s));
    EXPECT_EQ(resumed, 1);
    // Waiters are woken before onExit runs, so only a release before the end notice finds the owner gone.
    EXPECT_EQ(closedWhileAlive, releaser != Releaser::ALaterTask);
    EXPECT_EQ(exits, releaser == Releaser::ALaterTask ? 0 : 1);  // a destroyed handle runs no onExit
    owner.reset();
}

INSTANTIATE_TEST_SUITE_P(Releasers, StopWaiters,
                         ::testing::Values(Releaser::Nobody, Releaser::OnExit, Releaser::ALaterTask),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Releaser::Nobody:
                                     return std::string("nobody");
                                 case Releaser::OnExit:
                                     return std::string("on_exit");
                                 case Releaser::ALaterTask:
                                     break;
                             }
                             return std::string("a_later_task");
                         });

// A thread-local object whose destructor takes a while, like a render context's tear-down.
std::atomic<bool> slowStateCleaned{false};
struct SlowThreadState {
    ~SlowThreadState() {
        // Far longer than the gap allowed below, so scheduling delays on a loaded machine never look like it.
        std::this_thread::sleep_for(1000ms);
        slowStateCleaned = true;
    }
    void use() { used = true; }
    bool used = false;
};

TEST_F(WorkerLifecycleTest, TheOwnersLoopRunsOnWhileTheWorkersThreadLocalsAreDestroyed) {
    slowStateCleaned = false;
    bool cleanedBeforeNotice = false;
    Clock::duration longestGap{};
    Clock::time_point lastTick = Clock::now();
    bool ended = false;
    std::function<void()> tick = [&] {
        const Clock::time_point now = Clock::now();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        if (!ended) runner_.loop()->postDelayed(5ms, tick);
    };
    WorkerThread::Options options;
    options.name = "tls";
    options.onExit = [&] {
        cleanedBeforeNotice = slowStateCleaned;
        longestGap = std::max(longestGap, Clock::now() - lastTick);
        ended = true;
        runner_.finish();
    };
    std::unique_ptr<WorkerThread> worker;
    ASSERT_TRUE(runner_.run([&] {
        worker = std::make_unique<WorkerThread>(options);
        worker->start([](WorkerContext&) -> Task<void> {
            thread_local SlowThreadState state;
            state.use();
            co_return;
        });
        tick();
    }));
    EXPECT_TRUE(cleanedBeforeNotice);  // the end notice means the thread is gone, clean-up included
    EXPECT_LT(longestGap, 500ms);      // and the owner's loop never stood still for it
    worker.reset();
}

}  // namespace
}  // namespace embedder
