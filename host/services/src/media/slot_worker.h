#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>

namespace host {

// The worker thread of one decoder object. It calls step() again and again while step() finds a request to
// carry out, and sleeps until the next wake() when it finds none. The owner keeps its requests in slots of
// its own and only wakes the worker after filling one.
//
// Every wake() counts: a wake that arrives while the worker is busy makes it look at the slots once more
// and find them empty, never sleep past a request.
class SlotWorker {
  public:
    // step: runs on the worker thread; answers true when it carried out a request, false when none waited.
    // name: the thread's name in debuggers (cut at 15 bytes).
    SlotWorker(const std::string& name, std::function<bool()> step);
    // Stops the worker when the owner has not.
    ~SlotWorker();
    SlotWorker(const SlotWorker&) = delete;
    SlotWorker& operator=(const SlotWorker&) = delete;

    // Any thread: one more look at the slots.
    void wake();
    // Any thread but the worker's own: the request being carried out is finished, then the worker ends and
    // is joined. Requests still waiting are left to the owner. Later calls do nothing.
    void stop();

  private:
    void run();

    const std::function<bool()> step_;
    std::counting_semaphore<> wakeups_{0};
    std::atomic<bool> exit_{false};  // set by stop() before its wake, read by the worker between requests
    std::mutex stopMutex_;           // serialises stop() callers around the join
    std::thread thread_;             // started last, in the constructor
};

}  // namespace host
