#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

// The threads that probe files and make thumbnails for the channel ("parseMediaInfo", "readThumbnail"), so
// that neither holds the platform thread: a probe decodes the first pictures of a file, which for a picture
// of 8192 x 8192 takes seconds, and meanwhile the channel's other calls and the probes of other files go on.
// Jobs start in arrival order, at most `limit` at a time (each may hold a few full-size pictures, so the
// bound is also one on memory); threads are started as jobs find none idle and live until the destructor.
class ProbeWorkers {
  public:
    // A job answers its own call. stopping is set once the owner goes: a long job may end early then.
    using Job = std::function<void(std::atomic<bool>* stopping)>;

    explicit ProbeWorkers(std::size_t limit);
    // Jobs not yet started are dropped (their calls are answered as dropped results are); the running ones
    // see `stopping` set and are waited for.
    ~ProbeWorkers();
    ProbeWorkers(const ProbeWorkers&) = delete;
    ProbeWorkers& operator=(const ProbeWorkers&) = delete;

    // Any thread (the platform thread): queues the job.
    void post(Job job);

    // The bound for this machine: half its cores, no fewer than 2 and no more than 4.
    static std::size_t defaultLimit();

  private:
    void run();

    const std::size_t limit_;
    std::atomic<bool> stopping_{false};
    // Lock order: mutex_ is the only lock here, and no job runs under it.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;              // guarded by mutex_
    std::size_t idle_ = 0;              // guarded by mutex_: threads waiting for a job
    bool stop_ = false;                 // guarded by mutex_
    std::vector<std::thread> threads_;  // guarded by mutex_; joined by the destructor
};

}  // namespace host
