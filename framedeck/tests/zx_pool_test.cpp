/*
 * Tests a process-wide pool that hands out aligned buffers, keeps released ones idle for reuse and
 * gives them back to the system when collected. Address comparisons show which requests share a
 * list and in which order buffers return; the count from a collection shows how many idle ones
 * were old enough to go. The file also checks the clock functions and ends with a stress test that
 * runs allocation, release and collection at once. The fixture empties the idle lists around each
 * pool test, because leftovers would change addresses and counts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "utils/zx_mem.h"
#include "utils/zx_time.h"
#include "zx_frame_pool.h"

namespace {

namespace pool = zx::mempool;

struct PoolFixture : ::testing::Test {
    // Every test starts from an empty pool of idle buffers (the pool is process-wide).
    void SetUp() override { pool::collection(0); }
    void TearDown() override { pool::collection(0); }
};

struct SizeCase {
    uint32_t first;
    uint32_t second;
    bool same_list;
};

class PoolSizes : public PoolFixture, public ::testing::WithParamInterface<SizeCase> {};

// The freed buffer stays with the pool, so its address cannot reappear by chance: equal pointers
// mean that both sizes round to the same list.
TEST_P(PoolSizes, SizesRoundUpTo32AndShareLists) {
    const SizeCase& c = GetParam();
    void* a = pool::malloc(c.first, 16);
    ASSERT_NE(a, nullptr);
    pool::free(a);
    void* b = pool::malloc(c.second, 16);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a == b, c.same_list);
    pool::free(b);
}

// 4001 rounds up to 126 * 32 = 4032 and shares its list, while 4000 is exactly 125 * 32 and stays
// apart. A size of 0 is served as 32.
INSTANTIATE_TEST_SUITE_P(Table, PoolSizes,
                         ::testing::Values(SizeCase{1, 32, true}, SizeCase{32, 1, true},
                                           SizeCase{32, 33, false}, SizeCase{33, 64, true},
                                           SizeCase{4001, 4032, true}, SizeCase{4000, 4001, false},
                                           SizeCase{0, 32, true}));

// First released, first reused: a last-in, first-out list would return b first.
TEST_F(PoolFixture, ReusesTheOldestReleasedBufferFirst) {
    void* a = pool::malloc(1000, 16);
    void* b = pool::malloc(1000, 16);
    ASSERT_NE(a, b);
    pool::free(a);
    pool::free(b);
    EXPECT_EQ(pool::malloc(1000, 16), a);
    EXPECT_EQ(pool::malloc(1000, 16), b);
    pool::free(a);
    pool::free(b);
}

TEST_F(PoolFixture, NewBuffersHonourTheAlignment) {
    for (uint32_t align : {16u, 32u, 64u, 4096u}) {
        // Adding the alignment gives each pass its own rounded size (128, 160, 192, 4224), so no
        // pass can reuse a less strictly aligned buffer from an earlier one.
        void* p = pool::malloc(100 + align, align);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(pool::is_alignment(p, align)) << align;
        EXPECT_TRUE(zx::mem::is_aligned(p, align)) << align;
        pool::free(p);
    }
    // Rounding this size up to a multiple of 32 does not fit in 32 bits, so the request must fail
    // rather than wrap to a tiny buffer.
    EXPECT_EQ(pool::malloc(UINT32_MAX, 16), nullptr);
}

TEST_F(PoolFixture, UnknownOrDoubleFreeOnlyWarns) {
    // Compared byte for byte, spelling included.
    const std::string warning = "\"[mempool] *warnning* free to pool: bufflist not exist.\"\n";
    void* p = pool::malloc(64, 16);
    pool::free(p);
    ::testing::internal::CaptureStderr();
    pool::free(p);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), warning);
    int local = 0;
    ::testing::internal::CaptureStderr();
    pool::free(&local);
    pool::free(nullptr);
    // One warning for the address of a local and one for null.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), warning + warning);
    // The double free changed nothing: the buffer is handed out once, then a new one.
    void* again = pool::malloc(64, 16);
    void* other = pool::malloc(64, 16);
    EXPECT_EQ(again, p);
    EXPECT_NE(other, p);
    pool::free(again);
    pool::free(other);
}

TEST_F(PoolFixture, CollectionReleasesOnlyIdleBuffersOlderThanTheAge) {
    void* a = pool::malloc(128, 16);
    void* b = pool::malloc(256, 16);
    // Taken while a is still in use, so it is a second buffer of the same size and not a reused
    // one.
    void* held = pool::malloc(128, 16);
    pool::free(a);
    pool::free(b);
    EXPECT_EQ(pool::collection(500), 0);
    // Puts a and b past the 500 ms age with some margin. The buffer released after the sleep is
    // still young.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    void* c = pool::malloc(512, 16);
    pool::free(c);
    EXPECT_EQ(pool::collection(500), 2);  // a and b; c is young, held is in use
    EXPECT_EQ(pool::collection(0), 1);    // c
    EXPECT_EQ(pool::collection(0), 0);
    pool::free(held);
    EXPECT_EQ(pool::collection(0), 1);
}

TEST(ZxTime, ClockReadsEpochTimeAndNeverGoesBack) {
    int64_t ms = zx::time::cpu_msec_pts();
    int64_t wall_ms = static_cast<int64_t>(time(nullptr)) * 1000;
    // time() drops the fraction of a second, which alone can account for almost 1000 ms of
    // difference.
    EXPECT_LT(std::llabs(ms - wall_ms), 2000);
    int64_t s = 0, ns = -1;
    zx::time::cpu_pts(&s, &ns);
    EXPECT_GE(ns, 0);
    EXPECT_LT(ns, 1000000000);
    EXPECT_LT(std::llabs(s * 1000 - wall_ms), 2000);
    // Both outputs are optional.
    zx::time::cpu_pts(nullptr, nullptr);
    int64_t last_ns = zx::time::cpu_nano_pts(), last_us = zx::time::cpu_usec_pts(),
            last_ms = zx::time::cpu_msec_pts();
    for (int i = 0; i < 10000; ++i) {
        int64_t n = zx::time::cpu_nano_pts(), u = zx::time::cpu_usec_pts(), m = zx::time::cpu_msec_pts();
        // Each resolution is compared with its own previous reading, and equal readings are
        // allowed because coarse units repeat.
        ASSERT_GE(n, last_ns);
        ASSERT_GE(u, last_us);
        ASSERT_GE(m, last_ms);
        last_ns = n;
        last_us = u;
        last_ms = m;
    }
    // The nanosecond reading is taken before the millisecond one, so after conversion it should
    // not be ahead by more than rounding.
    EXPECT_LE(last_ns / 1000000 - last_ms, 1);
}

// Threads allocate, fill, check and release buffers of a few sizes while another thread collects. A buffer
// handed out twice, or used after the pool freed it, shows as a wrong pattern (and to ASan / TSan).
TEST_F(PoolFixture, StressManyThreadsWithConcurrentCollection) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 3000;
    const uint32_t sizes[] = {32, 100, 4096, 65536, 1 << 20};
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread collector([&] {
        while (!stop.load()) {
            pool::collection(0);
            pool::collection(1);
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            std::vector<std::pair<unsigned char*, uint32_t>> held;
            for (int r = 0; r < kRounds; ++r) {
                // 7 and 5 share no factor, so each worker cycles through all five sizes; worker 0
                // uses indexes 0, 2, 4, 1, 3.
                uint32_t size = sizes[(r * 7 + t) % 5];
                auto* p = static_cast<unsigned char*>(pool::malloc(size, 16));
                if (!p) {
                    ++bad;
                    continue;
                }
                // Each worker writes its own value, 1 to 6, so a buffer shared by two workers
                // shows a foreign byte.
                memset(p, t + 1, size);
                held.emplace_back(p, size);
                // Releases the oldest buffer every third round or once more than four are held,
                // which keeps the idle lists busy and memory bounded.
                if (held.size() > 4 || r % 3 == 0) {
                    auto [q, n] = held.front();
                    held.erase(held.begin());
                    // Checks every 61st byte, which keeps the 1 MiB buffers affordable.
                    for (uint32_t i = 0; i < n; i += 61) {
                        if (q[i] != t + 1) {
                            ++bad;
                            break;
                        }
                    }
                    pool::free(q);
                }
            }
            for (auto [q, n] : held)
                pool::free(q);
        });
    }
    for (auto& w : workers)
        w.join();
    // Set only after the workers have finished, so collection runs alongside them the whole time.
    stop = true;
    collector.join();
    EXPECT_EQ(bad.load(), 0);
    // Drops what the workers left idle; the second collection then has to find nothing.
    pool::collection(0);
    // Everything went back: a fresh request cannot find an idle buffer.
    EXPECT_EQ(pool::collection(0), 0);
}

}  // namespace
