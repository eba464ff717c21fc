#pragma once

namespace cutloom {

// Holds the media core's device lock (recursive on one thread) for a scope: the preview thread draws under
// the same lock, so a batch of scene changes made under it is never seen half done. Released on every exit,
// also when the batch throws. Never hold it across an event-loop turn.
class DeviceContextLock {
  public:
    DeviceContextLock();
    ~DeviceContextLock();
    DeviceContextLock(const DeviceContextLock&) = delete;
    DeviceContextLock& operator=(const DeviceContextLock&) = delete;
};

}  // namespace cutloom
