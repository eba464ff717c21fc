/*
 * Checks the primitives the rest of the program builds on: recursive and reader-writer locks, a
 * counting semaphore, a start-once thread, clock sleeps, rounding arithmetic, reference counting
 * and an aligned buffer. Lock state is probed from a second thread, because ownership belongs to
 * the thread that locked. Object lifetime is observed through a flag that a destructor sets.
 * Several checks fail by hanging rather than by an assertion, since a lost wake-up leaves a Wait
 * or Join blocked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "graphics/mutex.h"
#include "graphics/mutex_locker.h"
#include "graphics/nb_buffer.h"
#include "graphics/os_time.h"
#include "graphics/ref_counted_object.h"
#include "graphics/rw_mutex.h"
#include "graphics/scoped_refptr.h"
#include "graphics/semaphore.h"
#include "graphics/thread.h"
#include "graphics/util_math.h"

namespace {

// Runs fn on another thread and returns its answer (lock ownership is per thread).
template <class Fn>
bool OnOtherThread(Fn fn) {
    bool result = false;
    std::thread t([&] { result = fn(); });
    // The join makes the write to result visible here and keeps the captured references valid
    // while fn runs.
    t.join();
    return result;
}

TEST(MutexTest, RecursiveLockNeedsAsManyUnlocks) {
    Mutex mutex;
    mutex.Lock();
    mutex.Lock();
    // The owner could lock again, so only another thread can show that the mutex is held. One
    // Unlock after two Locks still leaves it held.
    EXPECT_FALSE(OnOtherThread([&] { return mutex.TryLock(); }));
    mutex.Unlock();
    EXPECT_FALSE(OnOtherThread([&] { return mutex.TryLock(); }));
    mutex.Unlock();
    EXPECT_TRUE(OnOtherThread([&] {
        const bool took = mutex.TryLock();
        // Unlocks on the thread that locked; otherwise the mutex would stay owned by a thread that
        // has ended.
        if (took) mutex.Unlock();
        return took;
    }));
    { MutexLocker<Mutex> lock(mutex); }
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
}

TEST(RWMutexTest, TryLocksAgainstHolders) {
    RWMutex lock;
    // Each probe gives back what it took, so it leaves the lock as it found it and the checks
    // below do not affect each other.
    auto try_read = [&] {
        return OnOtherThread([&] {
            const bool took = lock.TryReadLock();
            if (took) lock.ReadUnlock();
            return took;
        });
    };
    auto try_write = [&] {
        return OnOtherThread([&] {
            const bool took = lock.TryWriteLock();
            if (took) lock.WriteUnlock();
            return took;
        });
    };
    lock.ReadLock();
    EXPECT_TRUE(try_read());
    EXPECT_FALSE(try_write());
    lock.ReadUnlock();
    lock.WriteLock();
    EXPECT_FALSE(try_read());
    EXPECT_FALSE(try_write());
    lock.WriteUnlock();
    EXPECT_TRUE(try_read());
    EXPECT_TRUE(try_write());
}

TEST(SemaphoreTest, WaitBlocksUntilPost) {
    Semaphore sem(0);
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        EXPECT_TRUE(sem.Wait());
        passed = true;
    });
    // Gives the waiter time to block. A waiter that starts late cannot fail the check, as passed
    // stays false until the Post.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(passed.load());
    sem.Post();
    waiter.join();
    EXPECT_TRUE(passed.load());
}

TEST(SemaphoreTest, PostsAreCountedAndWakeInArrivalOrder) {
    Semaphore sem(0);
    // Posts made before any Wait must be kept: three are stored, so the three Waits below return
    // without a partner thread.
    sem.Post();
    sem.Post();
    sem.Post();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sem.Wait());

    // Waiters queue one after the other; each Post releases the longest waiting one.
    std::atomic<int> arrived{0};
    std::vector<int> order;
    std::mutex order_mutex;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&, i] {
            arrived++;
            sem.Wait();
            std::lock_guard<std::mutex> lock(order_mutex);
            order.push_back(i);
        });
        // arrived rises just before Wait, so it shows only that the thread is running; the sleep
        // covers the rest. Starting the next waiter after that makes the queue order equal i.
        while (arrived.load() != i + 1)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it reach Wait
    }
    for (int i = 0; i < 3; ++i) {
        sem.Post();
        // Holds the next Post back until the released waiter has recorded itself; two woken at
        // once could race for order_mutex and swap entries. The lock is dropped on each pass so
        // the waiter can get in.
        while (true) {
            std::lock_guard<std::mutex> lock(order_mutex);
            if (order.size() == static_cast<size_t>(i + 1)) break;
        }
    }
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

class CountingRunable : public Runable {
  public:
    void Run() override { runs++; }
    std::atomic<int> runs{0};
};

TEST(ThreadTest, StartsOnceAndJoins) {
    CountingRunable body;
    std::unique_ptr<Thread> thread(Thread::Create());
    thread->Start(&body);
    // A second Start must not run the body again, so the count is still 1 after Join.
    thread->Start(&body);
    thread->Join();
    EXPECT_EQ(body.runs.load(), 1);
    thread->Join();  // already joined: returns at once

    std::unique_ptr<Thread> never(Thread::Create());
    // Joining a thread that was never started must return instead of waiting.
    never->Join();
}

TEST(ClockTest, SleepsToPastTimesReturnAtOnce) {
    const uint64_t now = os::GetTimeNs();
    EXPECT_GT(nb_os_gettime_ns(), 0u);
    // The sleeps return false when the target has already passed, here by 1 ms, and true when it
    // lay ahead.
    EXPECT_FALSE(os::SleepToNs(now - 1000000));
    EXPECT_FALSE(os::SleepToNsFast(now - 1000000));
    EXPECT_TRUE(os::SleepToNs(os::GetTimeNs() + 2000000));
    const uint64_t target = os::GetTimeNs() + 2000000;
    EXPECT_TRUE(os::SleepToNsFast(target));
    EXPECT_GE(os::GetTimeNs(), target);
}

TEST(ClockTest, CoarseSleepStepsAreCappedMicroseconds) {
    struct Case {
        uint64_t remaining_ns;
        uint64_t step_us;
    } cases[] = {
        {0, 0}, {1, 1}, {1000, 1}, {1001, 2}, {1500000000, 999999}, {500001000, 500001},
    };
    // Steps round up to whole microseconds, so 1001 ns gives 2 and a nonzero remainder never gives
    // 0. The cap shows at 1500000000 ns, which would be 1500000 but gives 999999.
    for (const Case& c : cases)
        EXPECT_EQ(os::SleepStepUs(c.remaining_ns), c.step_us) << c.remaining_ns;
}

TEST(ArithmeticTest, AlignAndMulDiv) {
    EXPECT_EQ(AlignSize(0), 0u);
    EXPECT_EQ(AlignSize(1), 64u);
    EXPECT_EQ(AlignSize(64), 64u);
    EXPECT_EQ(AlignSize(65), 128u);
    // The quotient is truncated: 33333333.33 becomes 33333333, and 16666666.67 becomes 16666666.
    EXPECT_EQ(util_mul_div64(1000000000, 1, 30), 33333333u);
    EXPECT_EQ(util_mul_div64(1000000000, 1, 60), 16666666u);
    // a x b overflows 64 bits, the quotient is still exact.
    EXPECT_EQ(util_mul_div64(uint64_t{1} << 62, 8, 16), uint64_t{1} << 61);
    EXPECT_EQ(util_mul_div64(10000000000000000000ULL, 44100, 48000), 9187500000000000000ULL);
}

// Reports its own destruction through the caller's flag, which must therefore outlive the object.
class Probe : public RefCountInterface {
  public:
    explicit Probe(bool* destroyed) : destroyed_(destroyed) {}
    ~Probe() override { *destroyed_ = true; }

  private:
    bool* destroyed_;
};

TEST(RefCountTest, ScopedRefptrOwnsOneReference) {
    bool destroyed = false;
    auto* raw = new RefCountedObject<Probe>(&destroyed);
    {
        scoped_refptr<RefCountedObject<Probe>> a(raw);
        EXPECT_TRUE(raw->HasOneRef());
        scoped_refptr<RefCountedObject<Probe>> b(a);
        EXPECT_FALSE(raw->HasOneRef());
        // The move hands b's reference to c, so the count stays at two, held by a and c.
        scoped_refptr<RefCountedObject<Probe>> c(std::move(b));
        EXPECT_EQ(b.get(), nullptr);
        a = a.get();  // self-assignment keeps the object
        EXPECT_FALSE(destroyed);
        c = nullptr;
        // Only a is left. A reference added by the move or leaked by the self-assignment would
        // show here.
        EXPECT_TRUE(raw->HasOneRef());
    }
    EXPECT_TRUE(destroyed);

    destroyed = false;
    raw = new RefCountedObject<Probe>(&destroyed);
    {
        scoped_refptr<RefCountedObject<Probe>> a(raw);
        // release() gives up the pointer without lowering the count, so a's destructor leaves the
        // object alive.
        EXPECT_EQ(a.release(), raw);
    }
    EXPECT_FALSE(destroyed);  // the released reference is ours now
    EXPECT_TRUE(raw->HasOneRef());
    // Release returns the remaining count; at 0 the object is gone and raw must not be used again.
    EXPECT_EQ(raw->Release(), 0);
    EXPECT_TRUE(destroyed);
}

TEST(RefCountTest, ConcurrentAddRefRelease) {
    bool destroyed = false;
    scoped_refptr<RefCountedObject<Probe>> keep(new RefCountedObject<Probe>(&destroyed));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Each pass adds and drops one reference while keep holds its own, so the count never
            // reaches zero. A lost update would leave it wrong after the joins.
            for (int i = 0; i < 10000; ++i)
                scoped_refptr<RefCountedObject<Probe>> copy(keep);
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(keep->HasOneRef());
    keep = nullptr;
    EXPECT_TRUE(destroyed);
}

TEST(NBBufferTest, SizeIsAligned) {
    scoped_refptr<RefCountedObject<NBBuffer>> empty(new RefCountedObject<NBBuffer>());
    EXPECT_EQ(empty->data(), nullptr);
    EXPECT_EQ(empty->size(), 0u);
    scoped_refptr<RefCountedObject<NBBuffer>> buffer(new RefCountedObject<NBBuffer>(100));
    // Stops the test on null, before the write below.
    ASSERT_NE(buffer->data(), nullptr);
    EXPECT_EQ(buffer->size(), 128u);
    buffer->data()[127] = 1;  // the whole rounded block is ours
}

}  // namespace
