// The H.264 encoder's frame threads follow the cores the process may run on (its affinity, as a container's
// or taskset's limit sets it), not the machine's: each frame thread holds its own pictures, so a count taken
// from the whole machine multiplies an export's memory on a process given one core.
#include <gtest/gtest.h>

#include <sched.h>

#include <vector>

#include "encode/h264_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Restricts the calling thread to the first `count` cores it may use now; the old set comes back at scope
// end.
class AffinityScope {
  public:
    explicit AffinityScope(int count) {
        CPU_ZERO(&before_);
        ok_ = sched_getaffinity(0, sizeof before_, &before_) == 0 && CPU_COUNT(&before_) >= count;
        if (!ok_) return;
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
            if (!CPU_ISSET(cpu, &before_)) continue;
            CPU_SET(cpu, &narrow);
            ++taken;
        }
        ok_ = sched_setaffinity(0, sizeof narrow, &narrow) == 0;
    }
    ~AffinityScope() {
        if (ok_) sched_setaffinity(0, sizeof before_, &before_);
    }
    AffinityScope(const AffinityScope&) = delete;
    AffinityScope& operator=(const AffinityScope&) = delete;
    bool ok() const { return ok_; }

  private:
    cpu_set_t before_;
    bool ok_ = false;
};

TEST(H264Threads, TheFrameThreadsFollowTheCoresTheProcessMayUse) {
    // cores and frame threads per four cores -> frame threads, at least one.
    const struct {
        int cores;
        int perFourCores;
        int threads;
    } rows[] = {{1, 5, 1}, {2, 5, 2},  {3, 5, 3},       {4, 5, 5},  // the host's own count
                {1, 3, 1}, {2, 3, 1},  {4, 3, 3},                   // the editor's
                {2, 0, 1}, {2, -7, 1}, {4, 1 << 30, 64}};           // out of range: at least one, at most 64
    int tried = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.cores) + " cores, " + std::to_string(row.perFourCores) + " per four");
        const AffinityScope scope(row.cores);
        if (!scope.ok()) continue;  // fewer cores here
        ++tried;
        std::string error;
        const host::VideoEncodeOption option{64, 32, 30, 500, 1};
        const std::unique_ptr<host::H264Encoder> encoder =
            host::H264Encoder::open(option, row.perFourCores, &error);
        ASSERT_TRUE(encoder) << error;
        EXPECT_EQ(encoder->context().thread_count, row.threads);
    }
    EXPECT_GT(tried, 0);
}

}  // namespace
