// The shared worker scheduler (order of trial, choice, removal) with scripted workers, and the real decoding
// worker's cache, look-ahead and seek rules on real media.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "decoder_reference.h"
#include "ffdec_task.h"
#include "ffdecoder.h"
#include "media_fixture.h"
#include "scheduler.h"
#include "utils/func_tracer.h"

namespace {

using Scheduler = ff::AbstractScheduler<int>;

// A worker whose answers are scripted; its job returns `job_result` and records the call.
class ScriptedWorker : public Scheduler::iWorker {
  public:
    bool contain = false;
    bool will = false;
    bool empty = true;
    int64_t first_ts = -1;
    int exist_result = 0;
    int job_result = 0;
    int jobs = 0;
    bool broken = false;

    bool is_empty() override { return empty; }
    bool is_broken() override { return broken; }
    int64_t cached_first_ts() override { return first_ts; }
    bool is_contain(int64_t, bool) override { return contain; }
    bool will_contain(int64_t) override { return will; }
    int get_exist_resource(int64_t, bool) override { return exist_result; }
    int do_job(int64_t, bool locked, std::atomic<bool>*, bool) override {
        std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
        if (locked)
            lock = std::unique_lock<std::mutex>(mutex, std::adopt_lock);
        else
            lock.lock();
        ++jobs;
        busy = false;
        last_use = now_seconds();
        cond.notify_all();
        return job_result;
    }
};

ScriptedWorker* holding(int result) {
    auto* w = new ScriptedWorker;
    w->contain = true;
    w->empty = false;
    w->exist_result = result;
    return w;
}

ScriptedWorker* reaching(int64_t first_ts, uint32_t owner) {
    auto* w = new ScriptedWorker;
    w->will = true;
    w->empty = false;
    w->first_ts = first_ts;
    w->owner = owner;
    return w;
}

ScriptedWorker* other(int64_t last_use, uint32_t owner) {
    auto* w = new ScriptedWorker;
    w->empty = false;
    w->last_use = last_use;
    w->owner = owner;
    return w;
}

TEST(DecoderScheduler, OrderOfTrialFollowsTheClasses) {
    // Listed in a scrambled order; owner 7 asks.
    ScriptedWorker* a1 = holding(1);
    ScriptedWorker* a2 = holding(2);
    ScriptedWorker* b_own1 = reaching(50, 7);
    ScriptedWorker* b_own2 = reaching(10, 7);
    ScriptedWorker* b_hi = reaching(300, 3);
    ScriptedWorker* b_lo = reaching(100, 3);
    ScriptedWorker* b_mid = reaching(200, 4);
    ScriptedWorker* c1 = new ScriptedWorker;
    ScriptedWorker* c2 = new ScriptedWorker;
    ScriptedWorker* d_own = other(900, 7);
    ScriptedWorker* d_new = other(500, 3);
    ScriptedWorker* d_old = other(100, 3);
    ScriptedWorker* d_same = other(100, 4);
    // Broken workers (empty, one even owned) go after all others, in list order.
    ScriptedWorker* broken1 = new ScriptedWorker;
    broken1->broken = true;
    ScriptedWorker* broken2 = other(50, 7);
    broken2->broken = true;
    const std::vector<Scheduler::iWorker*> list = {broken1, c1, b_lo,   a1, d_new, b_own1,  d_own, b_hi,
                                                   d_old,   c2, b_own2, a2, b_mid, broken2, d_same};
    std::vector<Scheduler::iWorker*> out;
    Scheduler::get_best_order(0, list, out, false, 7);
    // Equal keys: the later listed goes in front.
    const std::vector<Scheduler::iWorker*> expected = {a2, a1,    b_own1, b_own2, b_hi,  b_mid,   b_lo,   c1,
                                                       c2, d_own, d_same, d_old,  d_new, broken1, broken2};
    EXPECT_EQ(out, expected);
    // Without an owner nobody is preferred.
    Scheduler::get_best_order(0, list, out, false, 0);
    EXPECT_EQ(out[2], b_hi);
    for (auto* w : list)
        delete w;
}

TEST(DecoderScheduler, ChoosesTheCheapestWorker) {
    // One worker: used for everything.
    {
        Scheduler pool;
        auto* w = new ScriptedWorker;
        w->job_result = 5;
        pool.add_worker(w);
        EXPECT_EQ(pool.do_working(10, nullptr, false, 1, "dec_1"), 5);
        EXPECT_EQ(w->owner, 1u);
        EXPECT_FALSE(w->busy);
        pool.remove_worker(w, false);
    }
    // A worker that holds the answer answers from its cache; owner and last use stay.
    {
        Scheduler pool;
        ScriptedWorker* idle = new ScriptedWorker;
        ScriptedWorker* hit = holding(9);
        hit->owner = 4;
        hit->last_use = 123;
        pool.add_worker(idle);
        pool.add_worker(hit);
        EXPECT_EQ(pool.do_working(10, nullptr, false, 1, "dec_1"), 9);
        EXPECT_EQ(hit->owner, 4u);
        EXPECT_EQ(hit->last_use, 123);
        EXPECT_EQ(hit->jobs + idle->jobs, 0);
        pool.remove_worker(idle, false);
        pool.remove_worker(hit, false);
    }
    // A worker within its look-ahead window beats an empty one.
    {
        Scheduler pool;
        ScriptedWorker* empty = new ScriptedWorker;
        ScriptedWorker* ahead = reaching(0, 2);
        ahead->job_result = 3;
        pool.add_worker(empty);
        pool.add_worker(ahead);
        EXPECT_EQ(pool.do_working(10, nullptr, false, 1, "dec_1"), 3);
        EXPECT_EQ(ahead->jobs, 1);
        EXPECT_EQ(empty->jobs, 0);
        pool.remove_worker(empty, false);
        pool.remove_worker(ahead, false);
    }
    // A broken worker listed first: the empty one beside it answers; only when that one is busy does the
    // broken one get the job.
    for (bool other_busy : {false, true}) {
        Scheduler pool;
        ScriptedWorker* broken = new ScriptedWorker;
        broken->broken = true;
        ScriptedWorker* empty = new ScriptedWorker;
        empty->busy = other_busy;
        pool.add_worker(broken);
        pool.add_worker(empty);
        pool.do_working(10, nullptr, false, 1, "dec_1");
        EXPECT_EQ(broken->jobs, other_busy ? 1 : 0) << other_busy;
        EXPECT_EQ(empty->jobs, other_busy ? 0 : 1) << other_busy;
        empty->busy = false;
        pool.remove_worker(broken, false);
        pool.remove_worker(empty, false);
    }
    // Two workers holding other frames: the requester's own, else the least recently used.
    for (uint32_t owner : {2u, 9u}) {
        Scheduler pool;
        ScriptedWorker* recent = other(200, 9);
        ScriptedWorker* old = other(100, 2);
        pool.add_worker(recent);
        pool.add_worker(old);
        pool.do_working(10, nullptr, false, owner, "dec_x");
        EXPECT_EQ(owner == 9 ? recent->jobs : old->jobs, 1) << owner;
        pool.remove_worker(recent, false);
        pool.remove_worker(old, false);
    }
    {
        Scheduler pool;
        ScriptedWorker* recent = other(200, 9);
        ScriptedWorker* old = other(100, 8);
        pool.add_worker(recent);
        pool.add_worker(old);
        pool.do_working(10, nullptr, false, 5, "dec_5");
        EXPECT_EQ(old->jobs, 1);
        pool.remove_worker(recent, false);
        pool.remove_worker(old, false);
    }
}

TEST(DecoderScheduler, EmptyPoolAndWorkerRemoval) {
    Scheduler pool;
    {
        fdtest::LogCapture log;
        EXPECT_EQ(pool.do_working(0, nullptr, false, 3, "dec_3"), 0);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].tag, "dec_3");
        EXPECT_EQ(lines[0].message, "\"worker-list empty\"\n");
    }
    ScriptedWorker* a = other(300, 1);
    ScriptedWorker* b = other(100, 1);
    ScriptedWorker* c = other(100, 1);
    pool.add_worker(a);
    pool.add_worker(b);
    pool.add_worker(c);
    a->busy = b->busy = c->busy = true;
    EXPECT_FALSE(pool.remove_idle_worker());
    EXPECT_EQ(pool.worker_count(), 3u);
    a->busy = b->busy = c->busy = false;
    EXPECT_TRUE(pool.remove_idle_worker());  // b: least recently used, first on the tie
    EXPECT_EQ(pool.worker_count(), 2u);
    EXPECT_EQ(pool.do_working(0, nullptr, false, 1, "dec_1"), 0);  // a: owned and listed first
    EXPECT_EQ(a->jobs, 1);
    pool.remove_worker(a, false);
    pool.remove_worker(c, false);
    EXPECT_EQ(pool.worker_count(), 0u);
}

// Counts the demuxer seeks of the workers through the function tracer's entry lines.
class SeekCounter {
  public:
    SeekCounter() : file_(std::tmpfile()) {
        tolk::Func_Tracer::instance()->setStream(file_);
        tolk::Func_Tracer::instance()->setEnabled(true);
    }
    ~SeekCounter() {
        tolk::Func_Tracer::instance()->setEnabled(false);
        tolk::Func_Tracer::instance()->setStream(nullptr);
        std::fclose(file_);
    }
    int count() {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), file_)) > 0)
            text.append(buf, n);
        int seeks = 0;
        for (size_t p = text.find("]seek "); p != std::string::npos; p = text.find("]seek ", p + 1))
            ++seeks;
        return seeks;
    }

  private:
    FILE* file_;
};

TEST(DecoderWorker, CacheLookAheadAndSeekRules) {
    FD_REQUIRE_MEDIA();
    const std::string path = fdtest::media("h264_720p.mp4");
    const fdtest::VideoFrames v = fdtest::probe_video_frames(path);
    ASSERT_TRUE(v.ok());
    ff::FFDec_Task w;
    ASSERT_TRUE(w.open(fdtest::first_stream(path, ff::kStreamVideo)));
    EXPECT_EQ(std::string(w.name), "video-" + std::to_string(w.id));
    EXPECT_EQ(w.max_cached(), 8);
    EXPECT_EQ(w.lookahead_s(), 2);
    auto cached = [&] {
        std::lock_guard<std::mutex> lock(w.mutex);
        return w.cached_count();
    };
    using R = ff::FFDec_Task;
    SeekCounter seeks;
    // Frame after frame from 0.5 s: a fresh worker stands at the start, so it decodes forward without a
    // seek; the cache stays <= 9.
    for (size_t k = 15; k < 60; ++k) {
        auto f = w.get_frame(v.ts[k], false, nullptr, R::kAtOrBefore);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->best_effort_timestamp, v.ts[k]);
        EXPECT_LE(cached(), 9u);
    }
    EXPECT_EQ(seeks.count(), 0);
    // Exactly on a frame: that frame with rounding 0, the next with rounding 1; between frames the earlier.
    EXPECT_EQ(w.get_frame(v.ts[55], false, nullptr, R::kAtOrBefore)->best_effort_timestamp, v.ts[55]);
    EXPECT_EQ(w.get_frame(v.ts[55], false, nullptr, R::kAfter)->best_effort_timestamp, v.ts[56]);
    EXPECT_EQ(w.get_frame(v.ts[58] - 1, false, nullptr, R::kAtOrBefore)->best_effort_timestamp, v.ts[57]);
    // Within two seconds ahead of the last answer: no seek.
    EXPECT_EQ(w.get_frame(v.ts[80], false, nullptr, R::kAtOrBefore)->best_effort_timestamp, v.ts[80]);
    EXPECT_EQ(seeks.count(), 0);
    // Far past the end: a seek, the last frame; then answered from the cache at the end of the stream.
    auto last = w.get_frame(v.ts.back() + 100000, false, nullptr, R::kAtOrBefore);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->best_effort_timestamp, v.ts.back());
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        EXPECT_TRUE(w.is_contain(v.ts.back() + 900000, false));
    }
    EXPECT_EQ(seeks.count(), 1);
    EXPECT_EQ(w.get_frame(v.ts.back() + 900000, false, nullptr, R::kAtOrBefore).get(), last.get());
    EXPECT_EQ(seeks.count(), 1);
    // Backward, before the cache: a seek. Far ahead (beyond the window): a seek.
    EXPECT_EQ(w.get_frame(v.ts[10], false, nullptr, R::kAtOrBefore)->best_effort_timestamp, v.ts[10]);
    EXPECT_EQ(seeks.count(), 2);
    EXPECT_EQ(w.get_frame(v.ts[85], false, nullptr, R::kAtOrBefore)->best_effort_timestamp, v.ts[85]);
    EXPECT_EQ(seeks.count(), 3);
    // At or before 0: the first frame, and the cache starts at the stream start.
    EXPECT_EQ(w.get_frame(-5, false, nullptr, R::kAtOrBefore)->best_effort_timestamp, v.ts[0]);
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        EXPECT_TRUE(w.is_contain(-100, false));
        EXPECT_EQ(w.cached_first_ts(), v.ts[0]);
        EXPECT_TRUE(w.will_contain(v.ts[0] + 2 * v.tb_den / v.tb_num));
        EXPECT_FALSE(w.will_contain(v.ts[0] + 3 * v.tb_den / v.tb_num));
    }
    // A cancelled job answers nothing.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(w.get_frame(v.ts[70], false, &cancel, R::kAtOrBefore));
    EXPECT_FALSE(w.busy);
}

// A worker opened for forward reads keeps fewer frames (never more than configured), and a run of reads
// still gets every frame in turn without a seek: the frames it drops are behind the reads.
TEST(DecoderWorker, ALoweredCacheLimitHoldsForForwardReads) {
    FD_REQUIRE_MEDIA();
    const std::string path = fdtest::media("h264_720p.mp4");
    const fdtest::VideoFrames v = fdtest::probe_video_frames(path);
    ASSERT_TRUE(v.ok());
    const ff::StreamCtx* stream = fdtest::first_stream(path, ff::kStreamVideo);
    {
        ff::FFDec_Task w;
        ASSERT_TRUE(w.open(stream, 50));  // above the configured 8: not raised
        EXPECT_EQ(w.max_cached(), 8);
    }
    ff::FFDec_Task w;
    ASSERT_TRUE(w.open(stream, 3));
    EXPECT_EQ(w.max_cached(), 3);
    SeekCounter seeks;
    size_t most = 0;
    for (size_t k = 0; k < 60; ++k) {
        auto f = w.get_frame(v.ts[k], false, nullptr, ff::FFDec_Task::kAtOrBefore);
        ASSERT_TRUE(f) << k;
        EXPECT_EQ(f->best_effort_timestamp, v.ts[k]);
        std::lock_guard<std::mutex> lock(w.mutex);
        most = std::max(most, w.cached_count());
    }
    EXPECT_EQ(most, 4u);  // the limit and the frame just appended
    EXPECT_EQ(seeks.count(), 0);
}

TEST(DecoderWorker, SingleFrameAudioAndUnopenedWorkers) {
    FD_REQUIRE_MEDIA();
    {
        ff::FFDec_Task w;
        ASSERT_TRUE(w.open(fdtest::first_stream(fdtest::media("photo.jpg"), ff::kStreamVideo)));
        auto f = w.get_frame(0, false, nullptr, ff::FFDec_Task::kAtOrBefore);
        ASSERT_TRUE(f);
        for (int64_t t : {-1000, 5, 1000000})
            EXPECT_EQ(w.get_frame(t, false, nullptr, ff::FFDec_Task::kAfter), f);
    }
    {
        ff::FFDec_Task w;
        ASSERT_TRUE(w.open(fdtest::first_stream(fdtest::media("tone.wav"), ff::kStreamAudio)));
        EXPECT_EQ(std::string(w.name), "audio-" + std::to_string(w.id));
        EXPECT_EQ(w.max_cached(), 500);
        EXPECT_EQ(w.lookahead_s(), 8);
        EXPECT_TRUE(w.get_frame(44100, false, nullptr, ff::FFDec_Task::kAtOrBefore));
    }
    {
        ff::FFDec_Task w;
        EXPECT_FALSE(w.open(nullptr));
        EXPECT_FALSE(w.get_frame(0, false, nullptr, ff::FFDec_Task::kAtOrBefore));
        EXPECT_FALSE(w.busy);
    }
}

}  // namespace
