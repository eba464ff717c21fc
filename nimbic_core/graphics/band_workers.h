#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Runs one job cut into bands on a few threads of its own and on the caller's, for the processor-side
// picture work of an output step (the caller holds the engine lock; the bands touch no GL and take no
// engine lock). The helpers sleep between jobs and end with the object.
//
// Threads: Run is called by one thread at a time (the owner's); the helpers take bands from it under
// mutex_, and Run returns only after every band ended, so the job outlives every call of it.
class BandWorkers {
  public:
    explicit BandWorkers(unsigned helpers);
    ~BandWorkers();
    BandWorkers(const BandWorkers&) = delete;
    BandWorkers& operator=(const BandWorkers&) = delete;

    // Calls job(band) once for each band from 0 to bands - 1, on the helpers and the calling thread, in no
    // set order; returns when all have returned. The job must not throw.
    void Run(unsigned bands, const std::function<void(unsigned)>& job);

    // The same, but band k is run only after produce(k) returned: the caller produces the bands in order (a
    // read-back, say) while the helpers run the ones produced already, then runs bands itself. The job must
    // not throw; produce may, once every band before it was produced (the bands produced are run first).
    void RunAsProduced(unsigned bands, const std::function<void(unsigned)>& produce,
                       const std::function<void(unsigned)>& job);

    unsigned helpers() const { return static_cast<unsigned>(threads_.size()); }

  private:
    void HelperLoop();
    // mutex_ held: a job of which no band is produced yet.
    void Start(const std::function<void(unsigned)>& job);
    // mutex_ held: runs bands on the caller until none is left, waits for the helpers' last, ends the job.
    void Finish(std::unique_lock<std::mutex>& lock);
    // mutex_ held: takes the next band and runs it unlocked; false when none is left.
    bool RunOneBand(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable wake_;                        // a job came, or the end
    std::condition_variable done_;                        // the last band of a job ended
    const std::function<void(unsigned)>* job_ = nullptr;  // guarded by mutex_
    unsigned next_ = 0;                                   // guarded by mutex_: the next band to take
    unsigned produced_ = 0;                               // guarded by mutex_: bands below it may be taken
    unsigned finished_ = 0;                               // guarded by mutex_
    bool stop_ = false;                                   // guarded by mutex_
    std::vector<std::thread> threads_;
};
