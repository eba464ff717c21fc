// The blocking task queue and the background helper that drains it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "async_helper.h"
#include "async_helper_slot.h"
#include "blocking_queue.h"

namespace tolk {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(BlockingQueue, TakesOldestFirstAndPeekLeavesTheElement) {
    BlockingQueue<int> q;
    EXPECT_EQ(q.push(1), kQueueOk);
    EXPECT_EQ(q.push(2), kQueueOk);
    EXPECT_EQ(q.push(3), kQueueOk);
    int out = 0;
    // A timed take with timeout 0 polls without waiting. The peek hands out 1 yet leaves all three
    // elements, so the loop below still pops 1 first.
    EXPECT_EQ(q._get_front_(out, QueueWait::kTimed, 0, QueueTake::kPeek), kQueueOk);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(q.size(), 3u);
    std::vector<int> taken;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(q._get_front_(out, QueueWait::kBlock, 0, QueueTake::kPop), kQueueOk);
        taken.push_back(out);
    }
    EXPECT_EQ(taken, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(q._get_front_(out, QueueWait::kTimed, 0, QueueTake::kPop), kQueueEmpty);
}

struct TimeoutCase {
    unsigned timeout_ms;
    int min_ms;  // the wait lasts at least this long
};

class BlockingQueueTimeout : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(BlockingQueueTimeout, EmptyQueueAnswersEmptyAfterTheTimeout) {
    BlockingQueue<int> q;
    // Starts at a value other than zero, so a timed-out take that wrote a default into it would
    // show.
    int out = 7;
    const auto t0 = Clock::now();
    EXPECT_EQ(q._get_front_(out, QueueWait::kTimed, GetParam().timeout_ms, QueueTake::kPop), kQueueEmpty);
    // The cast truncates: a wait of 49.9 ms counts as 49 and fails the 50 ms case, while 2000 ms
    // of slack above the minimum tolerates a busy machine.
    const auto waited = std::chrono::duration_cast<milliseconds>(Clock::now() - t0).count();
    EXPECT_GE(waited, GetParam().min_ms);
    EXPECT_LT(waited, GetParam().min_ms + 2000);
    EXPECT_EQ(out, 7);  // untouched
}

INSTANTIATE_TEST_SUITE_P(Waits, BlockingQueueTimeout,
                         ::testing::Values(TimeoutCase{0, 0}, TimeoutCase{50, 50}, TimeoutCase{120, 120}));

TEST(BlockingQueue, ElementArrivingDuringATimedWaitIsTaken) {
    BlockingQueue<std::string> q;
    std::thread producer([&] {
        std::this_thread::sleep_for(milliseconds(30));
        q.push("late");
    });
    std::string out;
    const auto t0 = Clock::now();
    EXPECT_EQ(q._get_front_(out, QueueWait::kTimed, 5000, QueueTake::kPop), kQueueOk);
    // The push comes after about 30 ms, so ending under 4000 ms shows that the push woke the taker
    // and not the end of the 5000 ms timeout.
    EXPECT_LT(Clock::now() - t0, milliseconds(4000));
    EXPECT_EQ(out, "late");
    producer.join();
}

TEST(BlockingQueue, AbortWakesEveryTakerAndRefusesPushes) {
    BlockingQueue<int> q;
    std::vector<std::future<int>> takers;
    for (int i = 0; i < 3; ++i) {
        takers.push_back(std::async(std::launch::async, [&q] {
            int out = 0;
            return q._get_front_(out, QueueWait::kBlock, 0, QueueTake::kPop);
        }));
    }
    // Timed waiters must be woken too: this 60 s timeout is far longer than the 5 s each future
    // gets below, so only the abort can end it in time.
    takers.push_back(std::async(std::launch::async, [&q] {
        int out = 0;
        return q._get_front_(out, QueueWait::kTimed, 60000, QueueTake::kPop);
    }));
    // Gives the takers time to block. One that arrives after the abort still gets kQueueAborted,
    // as the last check of this test shows, so a slow start does not break the test.
    std::this_thread::sleep_for(milliseconds(30));
    q.abort();
    for (auto& t : takers) {
        ASSERT_EQ(t.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(t.get(), kQueueAborted);
    }
    EXPECT_EQ(q.push(1), kQueueAborted);
    EXPECT_EQ(q.size(), 0u);
    int out = 0;
    // Abort takes precedence over empty: the same zero-timeout take on an empty queue that was not
    // aborted answers kQueueEmpty.
    EXPECT_EQ(q._get_front_(out, QueueWait::kTimed, 0, QueueTake::kPop), kQueueAborted);
}

TEST(BlockingQueue, ClearHandsEveryElementToOnDropButTheDestructorDoesNot) {
    // Declared outside the inner scope because the drop handler refers to it and the check after
    // the scope must see whatever the destructor did.
    std::vector<int> dropped;
    {
        BlockingQueue<int> q([&dropped](int& x) { dropped.push_back(x); });
        q.push(4);
        q.push(5);
        q.clear();
        EXPECT_EQ(dropped, (std::vector<int>{4, 5}));
        EXPECT_EQ(q.size(), 0u);
        q.push(6);  // left for the destructor
    }
    EXPECT_EQ(dropped, (std::vector<int>{4, 5}));
}

}  // namespace
}  // namespace tolk

namespace {

using std::chrono::milliseconds;

// Opens when release() is called; wait() blocks until then.
class Gate {
  public:
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers both a spurious wakeup and a release() that came before the wait;
        // the flag is not reset, so later waits pass at once.
        cv_.wait(lock, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;  // guarded by mutex_
};

TEST(AsyncHelper, RunsTasksInOrderOnItsOwnThread) {
    AsyncHelper helper;
    std::mutex mutex;
    std::vector<int> order;  // guarded by mutex
    std::vector<std::thread::id> threads;
    std::promise<void> done;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(helper.push([&, i] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
            if (i == 4) done.set_value();
        }),
                  tolk::kQueueOk);
    }
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (auto id : threads) {
        EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_EQ(id, threads.front());
    }
}

TEST(AsyncHelper, ClearDropsWaitingTasksAndStopWaitsForTheRunningOne) {
    AsyncHelper helper;
    Gate started, proceed;
    std::atomic<bool> first_done{false};
    std::atomic<int> dropped_ran{0};
    helper.push([&] {
        started.release();
        proceed.wait();
        // This delay after the gate opens makes a stop() that returned early visible: first_done
        // would still be false.
        std::this_thread::sleep_for(milliseconds(20));
        first_done = true;
    });
    // Without this wait the first task might still be in the queue, and clear() would drop it
    // along with the other two.
    started.wait();
    helper.push([&] { ++dropped_ran; });
    helper.push([&] { ++dropped_ran; });
    helper.clear();
    // stop() blocks this thread until the running task ends, and that task waits for the gate, so
    // another thread has to open it.
    std::thread opener([&] {
        std::this_thread::sleep_for(milliseconds(20));
        proceed.release();
    });
    helper.stop();
    EXPECT_TRUE(first_done.load());  // stop returned only after the running task
    opener.join();
    EXPECT_EQ(dropped_ran.load(), 0);
    EXPECT_EQ(helper.push([&] { ++dropped_ran; }), tolk::kQueueAborted);
    helper.stop();  // again: nothing to do
}

TEST(AsyncHelper, StopWhileTasksWaitDropsThem) {
    std::atomic<int> ran{0};
    {
        AsyncHelper helper;
        Gate started, proceed;
        helper.push([&] {
            started.release();
            proceed.wait();
            ++ran;
        });
        started.wait();
        // These tasks wait behind the running one. Each adds 100, so a single one that ran in
        // spite of the stop would give 101 instead of 1.
        for (int i = 0; i < 3; ++i)
            helper.push([&] { ran += 100; });
        std::thread opener([&] {
            std::this_thread::sleep_for(milliseconds(20));
            proceed.release();
        });
        helper.stop();
        opener.join();
    }
    EXPECT_EQ(ran.load(), 1);
}

TEST(AsyncHelper, StopFromItsOwnTaskDoesNotWaitForItself) {
    auto* helper = new AsyncHelper;
    std::promise<bool> seen;
    helper->push([&] {
        // Asked before the delete, since helper must not be touched afterwards.
        const bool on_thread = helper->on_background_thread();
        // Deleting the helper on its own thread must neither join that thread nor destroy the
        // running closure, which still needs its reference to seen on the next line.
        delete helper;  // the owner ends itself from a callback
        seen.set_value(on_thread);
    });
    auto f = seen.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(f.get());
    // Let the released thread finish its loop before the process checks for leaks.
    std::this_thread::sleep_for(milliseconds(20));
}

}  // namespace

namespace {

TEST(AsyncHelperSlot, StartsAHelperOnlyForAnOpenOwnerAndAgainAfterShutdown) {
    AsyncHelperSlot slot;
    std::atomic<bool> open{false};
    std::atomic<int> checks{0};
    auto is_open = [&] {
        ++checks;
        return open.load();
    };
    std::atomic<int> ran{0};
    EXPECT_FALSE(slot.submit(is_open, [&] { ++ran; }));
    EXPECT_FALSE(slot.has_helper());

    open = true;
    std::promise<void> first;
    EXPECT_TRUE(slot.submit(is_open, [&] {
        ++ran;
        first.set_value();
    }));
    EXPECT_TRUE(slot.has_helper());
    // Submitting replaces a waiting task, so the first must have started before the second goes
    // in, or it could be lost.
    ASSERT_EQ(first.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const int checks_before = checks.load();
    std::promise<void> second;
    EXPECT_TRUE(slot.submit(is_open, [&] {
        ++ran;
        second.set_value();
    }));
    EXPECT_EQ(checks.load(), checks_before);  // a running helper takes requests without asking
    ASSERT_EQ(second.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);

    slot.shutdown();
    EXPECT_FALSE(slot.has_helper());
    open = false;
    EXPECT_FALSE(slot.submit(is_open, [&] { ++ran; }));  // closed: asked again, refused
    EXPECT_FALSE(slot.has_helper());
    // Only the two accepted tasks ran; the one refused before opening was not kept for the helper
    // that started later.
    EXPECT_EQ(ran.load(), 2);
}

TEST(AsyncHelperSlot, SubmitKeepsOnlyTheNewestWaitingTask) {
    AsyncHelperSlot slot;
    auto is_open = [] { return true; };
    Gate started, proceed;
    std::mutex mutex;
    std::vector<int> order;  // guarded by mutex
    auto record = [&](int v) {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(v);
    };
    slot.submit(is_open, [&] {
        started.release();
        proceed.wait();
        record(1);
    });
    // Task 1 must be running, not waiting, or the next submit would replace it. While the gate is
    // shut 2 is replaced by 3 and 3 by 4, which leaves 1 and 4.
    started.wait();
    slot.submit(is_open, [&] { record(2); });
    slot.submit(is_open, [&] { record(3); });
    std::promise<void> last;
    slot.submit(is_open, [&] {
        record(4);
        last.set_value();
    });
    proceed.release();
    ASSERT_EQ(last.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    slot.shutdown();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{1, 4}));
}

TEST(AsyncHelperSlot, ShutdownFromATaskThatSubmitsAgainDoesNotDeadlock) {
    AsyncHelperSlot slot;
    auto is_open = [] { return true; };
    std::promise<void> done;
    slot.submit(is_open, [&] {
        // Both calls come from inside a running task, so the slot must not hold a lock while a
        // task runs that submit() or shutdown() also takes, and shutdown() must not join its own
        // thread.
        slot.submit(is_open, [] {});  // a callback chaining the next request
        slot.shutdown();              // and its owner closing from the same thread
        done.set_value();
    });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(slot.has_helper());
    std::this_thread::sleep_for(milliseconds(20));
}

}  // namespace
