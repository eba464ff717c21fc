#pragma once

#include <vector>

class RefCountInterface;

// Keeps references that an object drawn inside a display step holds on itself until the step has ended,
// so that an object whose last reference goes during its own draw is deleted after the engine has
// finished with it, never inside the engine's draw call.
//
// A scope lives on the stack of the thread that runs the display step (GsDevice::DrawDisplay); its
// destructor releases what was deferred, after the step has released the engine lock. Without a scope on
// the thread (the engine's own render thread), the release is queued on the default device's task queue,
// which that thread runs after every frame.
class GsDeferredRelease {
  public:
    GsDeferredRelease();
    ~GsDeferredRelease();

    GsDeferredRelease(const GsDeferredRelease&) = delete;
    GsDeferredRelease& operator=(const GsDeferredRelease&) = delete;

    // Hands over one reference of `object`, to be released after the current display step.
    static void ReleaseAfterStep(RefCountInterface* object);

  private:
    std::vector<RefCountInterface*> pending_;  // this thread only
    GsDeferredRelease* outer_;
};
