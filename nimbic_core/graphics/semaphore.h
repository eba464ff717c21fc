#pragma once

#include <memory>

class SemaphoreImpl;

// Counting semaphore that wakes waiters in first-in-first-out order; one Post releases one Wait.
class Semaphore {
  public:
    explicit Semaphore(int initial);
    ~Semaphore();

    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Raises the count by one (nothing on an invalid semaphore).
    void Post();
    // Blocks until it can take one unit and returns true; false at once on an invalid semaphore.
    bool Wait();

  private:
    std::unique_ptr<SemaphoreImpl> impl_;
};
