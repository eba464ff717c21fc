#pragma once

#include "graphics/runable.h"

// A thread that runs one Runable. Every owner calls Join() before deleting it.
class Thread {
  public:
    virtual ~Thread() = default;
    // Starts the thread once; later calls while a thread exists do nothing.
    virtual void Start(Runable* runable) = 0;
    // Waits for the thread to end; returns at once when it was never started.
    virtual void Join() = 0;

    // A new, not yet started thread owned by the caller.
    static Thread* Create();
};
