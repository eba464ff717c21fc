// The threads that probe files and make thumbnails off the platform thread: a slow job holds up none of the
// others, no more than the bound run at once (and no more threads are made), and the owner's end drops the
// jobs that did not start and lets the running ones end early.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "media/probe_workers.h"

namespace {

using namespace std::chrono_literals;

// A flag that threads wait for, with a deadline a loaded machine meets.
class Gate {
  public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool wait(std::chrono::seconds limit = 60s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;  // guarded by mutex_
};

// The threads of this process named as the workers name theirs.
int probeThreads() {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == "media-probe") ++count;
    }
    closedir(tasks);
    return count;
}

TEST(ProbeWorkers, ASlowJobHoldsUpNoneOfTheOthers) {
    host::ProbeWorkers workers(2);
    Gate laterRan;
    Gate slowEnded;
    std::atomic<bool> sawLater{false};
    workers.post([&](std::atomic<bool>*) {
        // Ends only once the job posted after it has run: with one job at a time it would wait in vain.
        sawLater.store(laterRan.wait());
        slowEnded.open();
    });
    workers.post([&](std::atomic<bool>*) { laterRan.open(); });
    ASSERT_TRUE(slowEnded.wait());
    EXPECT_TRUE(sawLater.load()) << "the later job waited for the slow one";
}

TEST(ProbeWorkers, NoMoreThanTheBoundRunOrAreMade) {
    constexpr int kJobs = 12;
    constexpr int kLimit = 3;
    const int before = probeThreads();
    ASSERT_GE(before, 0);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> done{0};
    Gate release;
    Gate allDone;
    {
        host::ProbeWorkers workers(kLimit);
        for (int i = 0; i < kJobs; ++i) {
            workers.post([&](std::atomic<bool>*) {
                const int now = ++running;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                release.wait();
                --running;
                if (++done == kJobs) allDone.open();
            });
        }
        // The first jobs fill the bound; the rest wait for them.
        for (int i = 0; i < 6000 && running.load() < kLimit; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(running.load(), kLimit);
        release.open();
        ASSERT_TRUE(allDone.wait());
        EXPECT_EQ(probeThreads() - before, kLimit) << "a thread per job";
    }
    EXPECT_EQ(most.load(), kLimit);
    EXPECT_EQ(probeThreads(), before) << "every worker is joined with its owner";
}

TEST(ProbeWorkers, TheOwnersEndDropsWaitingJobsAndEndsRunningOnesEarly) {
    auto workers = std::make_optional<host::ProbeWorkers>(1);
    Gate started;
    std::atomic<bool> sawStopping{false};
    std::atomic<bool> waitingRan{false};
    workers->post([&](std::atomic<bool>* stopping) {
        started.open();
        // A long job that watches the flag, as a thumbnail's decoding does.
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (!stopping->load() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(1ms);
        sawStopping.store(stopping->load());
    });
    // What a waiting job holds (a call's result) is let go unrun.
    auto held = std::make_shared<int>(0);
    workers->post([&, held](std::atomic<bool>*) { waitingRan.store(true); });
    ASSERT_TRUE(started.wait());
    EXPECT_EQ(held.use_count(), 2);
    workers.reset();
    EXPECT_TRUE(sawStopping.load());
    EXPECT_FALSE(waitingRan.load());
    EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
