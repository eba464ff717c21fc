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
// Threads: the Run calls are made by one thread at a time (the owner's); the helpers take bands from it
// under mutex_, and a call returns only after every band it opened ended, so the job outlives every call of
// it. produce and consume run on the calling thread only, without mutex_.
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

    // RunAsProduced for input kept in a ring of `slots` (at least 1), band k in slot k % slots: produce(k)
    // is called only after job(k - slots) returned, so that it may overwrite that band's input. While it
    // waits for that band the caller runs produced bands itself.
    void RunAsProducedInSlots(unsigned bands, unsigned slots, const std::function<void(unsigned)>& produce,
                              const std::function<void(unsigned)>& job);

    // The other way round, for output kept in a ring of `slots` (at least 1), band k in slot k % slots:
    // job(band) runs once for each band on the helpers and the caller, and consume(band) on the calling
    // thread in band order, each once its job returned; job(k) starts only after consume(k - slots)
    // returned, so that it may overwrite that slot. The helpers run the next bands while the caller
    // consumes. Neither may throw.
    void RunAndConsumeInSlots(unsigned bands, unsigned slots, const std::function<void(unsigned)>& job,
                              const std::function<void(unsigned)>& consume);

    // Both at once, for input and output kept in one ring of `slots` (at least 1), band k in slot k % slots
    // on both sides: produce(k) on the calling thread in band order, job(k) on the helpers and the caller
    // once produce(k) returned, consume(k) on the calling thread in band order once job(k) returned.
    // produce(k) is called only after consume(k - slots) returned (and so job(k - slots) too), so that it
    // may overwrite both halves of that slot. The caller produces up to `slots` bands ahead of the one it
    // consumes, and runs bands itself while it waits. The two above are this with nothing to consume or to
    // produce. produce may throw as RunAsProduced's; job and consume may not.
    void RunThroughSlots(unsigned bands, unsigned slots, const std::function<void(unsigned)>& produce,
                         const std::function<void(unsigned)>& job,
                         const std::function<void(unsigned)>& consume);

    unsigned helpers() const { return static_cast<unsigned>(threads_.size()); }

  private:
    void HelperLoop();
    // mutex_ held: a job of `bands` bands of which none is open yet.
    void Start(unsigned bands, const std::function<void(unsigned)>& job);
    // mutex_ held: runs open bands on the caller until none is left, waits for the helpers' last, ends the
    // job.
    void Finish(std::unique_lock<std::mutex>& lock);
    // mutex_ held: returns once `band` ended, running open bands on the caller meanwhile.
    void AwaitBand(std::unique_lock<std::mutex>& lock, unsigned band);
    // mutex_ held: takes the next open band and runs it unlocked; false when none is left.
    bool RunOneBand(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable wake_;                        // bands were opened, or the end
    std::condition_variable done_;                        // a band ended (only the caller waits)
    const std::function<void(unsigned)>* job_ = nullptr;  // guarded by mutex_
    unsigned next_ = 0;                                   // guarded by mutex_: the next band to take
    unsigned open_ = 0;                                   // guarded by mutex_: bands below it may be taken
    unsigned finished_ = 0;                               // guarded by mutex_
    std::vector<char> ended_;                             // guarded by mutex_: per band of the job
    bool stop_ = false;                                   // guarded by mutex_
    std::vector<std::thread> threads_;
};
