#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "utils/func_tracer.h"
#include "utils/logger.h"

namespace ff {

// Per-stream pool of decoding workers shared by every decoder of that stream. For each request the
// scheduler picks the worker that answers most cheaply: one that holds the answer, one that reaches it by
// decoding forward, an empty one, then the least recently used; a broken one only when no other is idle.
// Nothing here starts a thread: everything runs on the callers' threads.
//
// Lock order: the registry mutex (lookup only, DecoderMgr), then the scheduler's lock_, then worker
// mutexes, one at a time. The scheduler lock is never held while waiting on a worker's condition or while a
// job runs, but it is held while the order of trial is computed, which waits for the mutex of a worker whose
// job runs.
template <class R>
class AbstractScheduler {
  public:
    // A decoding worker: not a thread; its job runs on the asking thread under the worker's mutex.
    class iWorker {
      public:
        iWorker() : id(++s_count) { std::snprintf(name, sizeof(name), "work_%u", id); }
        virtual ~iWorker() = default;
        iWorker(const iWorker&) = delete;
        iWorker& operator=(const iWorker&) = delete;

        // All but do_job expect the caller to hold `mutex`. t is a timestamp in the stream's time base;
        // rounding false asks for the last frame at or before t, true for the first frame after t.
        virtual bool is_empty() = 0;
        virtual int64_t cached_first_ts() = 0;
        virtual bool is_contain(int64_t t, bool rounding) = 0;
        virtual bool will_contain(int64_t t) = 0;
        // A worker whose stream gave it nothing (or whose file it could not reopen) goes after every other.
        virtual bool is_broken() { return false; }
        virtual R get_exist_resource(int64_t t, bool rounding) = 0;
        // Runs the job. With `locked` the caller already holds `mutex`; the job always ends by clearing
        // `busy`, stamping `last_use`, waking every waiter on `cond` and unlocking `mutex`.
        virtual R do_job(int64_t t, bool locked, std::atomic<bool>* cancel, bool rounding) = 0;

        static int64_t now_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

        const uint32_t id;
        uint32_t owner = 0;  // guarded by mutex: the decoder whose job ran last
        char name[16] = {};  // written by the worker's own open, before it joins a pool
        // Set by the scheduler when it hands out a job, cleared by the job's end; both under `mutex`.
        // Atomic because closing decoders read it under the scheduler lock only.
        std::atomic<bool> busy{false};
        std::mutex mutex;
        std::condition_variable cond;
        std::atomic<int64_t> last_use{0};  // whole seconds since the epoch

        static inline std::atomic<uint32_t> s_count{0};
    };

    AbstractScheduler() = default;
    AbstractScheduler(const AbstractScheduler&) = delete;
    AbstractScheduler& operator=(const AbstractScheduler&) = delete;

    void add_worker(iWorker* w) {
        TOLK_TRACE("add_worker", nullptr);
        if (w == nullptr) return;
        std::lock_guard<std::mutex> lock(lock_);
        workers_.push_back(w);
    }

    // Removes every occurrence of w and deletes it once a job still running on it has finished.
    // `locked`: the caller holds the scheduler lock.
    void remove_worker(iWorker* w, bool locked) {
        TOLK_TRACE("remove_worker", nullptr);
        if (w == nullptr) return;
        std::unique_lock<std::mutex> lock(lock_, std::defer_lock);
        if (!locked) lock.lock();
        workers_.erase(std::remove(workers_.begin(), workers_.end(), w), workers_.end());
        {
            TOLK_TRACE("remove_worker", "del wk");
            w->mutex.lock();
            w->mutex.unlock();
            delete w;
        }
    }

    // On a decoder's close: removes the least recently used idle worker (first in list order on a tie);
    // none when every worker is busy. Returns whether one was removed.
    bool remove_idle_worker() {
        std::lock_guard<std::mutex> lock(lock_);
        iWorker* lru = nullptr;
        for (iWorker* w : workers_) {
            if (w->busy.load()) continue;
            if (lru == nullptr || w->last_use.load() < lru->last_use.load()) lru = w;
        }
        if (lru == nullptr) return false;
        remove_worker(lru, true);
        return true;
    }

    size_t worker_count() {
        std::lock_guard<std::mutex> lock(lock_);
        return workers_.size();
    }

    // The order in which workers should be tried for t (see the class comment). Locks each worker in turn.
    static void get_best_order(int64_t t, const std::vector<iWorker*>& workers, std::vector<iWorker*>& out,
                               bool rounding, uint32_t owner) {
        out.clear();
        if (workers.size() <= 1) {
            out = workers;
            return;
        }
        // Class a (holds the answer), b owned / b other, c (empty), d owned / d other, then the broken ones,
        // each kept apart and joined at the end; the insertion rules give the same order as inserting into
        // one list.
        std::vector<iWorker*> a, b_owned, b_other, c, d_owned, d_other, broken;
        std::vector<int64_t> b_first_ts, d_last_use;
        for (iWorker* w : workers) {
            std::lock_guard<std::mutex> wl(w->mutex);
            const bool owned = owner > 0 && w->owner == owner;
            if (w->is_broken()) {
                broken.push_back(w);
            } else if (w->is_contain(t, rounding)) {
                a.insert(a.begin(), w);
            } else if (w->will_contain(t)) {
                if (owned) {
                    b_owned.push_back(w);
                } else {
                    const int64_t ts = w->cached_first_ts();
                    size_t i = 0;
                    while (i < b_other.size() && b_first_ts[i] > ts)
                        ++i;
                    b_other.insert(b_other.begin() + static_cast<ptrdiff_t>(i), w);
                    b_first_ts.insert(b_first_ts.begin() + static_cast<ptrdiff_t>(i), ts);
                }
            } else if (w->is_empty()) {
                c.push_back(w);
            } else if (owned) {
                d_owned.push_back(w);
            } else {
                const int64_t used = w->last_use.load();
                size_t i = 0;
                while (i < d_other.size() && d_last_use[i] < used)
                    ++i;
                d_other.insert(d_other.begin() + static_cast<ptrdiff_t>(i), w);
                d_last_use.insert(d_last_use.begin() + static_cast<ptrdiff_t>(i), used);
            }
        }
        for (auto* part : {&a, &b_owned, &b_other, &c, &d_owned, &d_other, &broken})
            out.insert(out.end(), part->begin(), part->end());
    }

    // Answers one request of decoder `owner` (its name `tag` tags the log line of an empty pool). Empty
    // when nothing could be obtained or the wait for a busy worker was cancelled.
    //
    // A walk holds at most one worker mutex at a time. Idle candidates are unlocked when classified and the
    // first one is locked again at the end of the walk, still under the scheduler lock: every other taker
    // of an idle worker's mutex holds the scheduler lock, so none can come in between.
    R do_working(int64_t t, std::atomic<bool>* cancel, bool rounding, uint32_t owner, const char* tag) {
        std::vector<iWorker*> order;
        for (;;) {
            std::unique_lock<std::mutex> lock(lock_);
            if (workers_.empty()) {
                TOLK_LOG(tag, tolk::TOLK_DEBUG, "\"worker-list empty\"\n");
                return R{};
            }
            // A pool of one needs no order of trial; walk the list itself (only under the scheduler lock).
            const std::vector<iWorker*>* walk = &workers_;
            if (workers_.size() > 1) {
                get_best_order(t, workers_, order, rounding, owner);
                walk = &order;
            }
            iWorker* idle = nullptr;
            for (iWorker* w : *walk) {
                std::unique_lock<std::mutex> wl(w->mutex);
                if (w->is_contain(t, rounding)) {
                    lock.unlock();
                    return w->get_exist_resource(t, rounding);
                }
                if (w->will_contain(t)) {
                    lock.unlock();
                    while (w->busy.load()) {
                        w->cond.wait(wl);
                        if (cancel != nullptr && cancel->load()) {
                            TOLK_LOG("zx", tolk::TOLK_DEBUG, "\"worker cancelled: %p, %s\"\n",
                                     static_cast<void*>(w), w->name);
                            return R{};
                        }
                        if (w->is_contain(t, rounding)) return w->get_exist_resource(t, rounding);
                    }
                    wl.release();  // stays locked for the job
                    return run(w, t, cancel, rounding, owner);
                }
                if (!w->busy.load() && idle == nullptr) idle = w;
            }
            if (idle != nullptr) {
                idle->mutex.lock();
                lock.unlock();
                return run(idle, t, cancel, rounding, owner);
            }
            lock.unlock();
            std::this_thread::yield();
        }
    }

  private:
    // Hands the job to w, whose mutex the caller holds; the job releases it.
    static R run(iWorker* w, int64_t t, std::atomic<bool>* cancel, bool rounding, uint32_t owner) {
        w->busy = true;
        w->owner = owner;
        w->last_use = iWorker::now_seconds();
        return w->do_job(t, true, cancel, rounding);
    }

    std::mutex lock_;                // the exclusive lock of the pool
    std::vector<iWorker*> workers_;  // guarded by lock_; in order of addition, owned once removed
};

}  // namespace ff
