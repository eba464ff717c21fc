#pragma once

#include "graphics/graphics_device.h"

// Holds an engine device's lock (the recursive, fair engine lock of its context) for a scope; nothing for
// a null device. For public objects whose changes must not interleave with a frame step.
class EngineLock {
  public:
    explicit EngineLock(GraphicsDevice* device) : device_(device) {
        if (device_) device_->EnterThreadContext();
    }
    ~EngineLock() {
        if (device_) device_->LeaveThreadContext();
    }
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

  private:
    GraphicsDevice* const device_;
};
