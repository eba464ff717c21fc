#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "async_helper.h"
#include "framedeck_api.h"

// A decoder's place for its AsyncHelper: made on the first accepted request, stopped and joined when the
// decoder closes or goes away, made again after a reopen. It keeps a request from reaching a helper that is
// being stopped and from starting a helper that no one would stop.
//
// Lock order: the slot's mutex before the decoder mutex (submit asks whether the decoder is open under
// it). The slot's mutex is never held while a task runs or while the helper is joined, so a callback may
// submit again and a task may wait for the decoder mutex while the decoder closes.
class FRAMEDECK_API AsyncHelperSlot {
  public:
    AsyncHelperSlot() = default;
    // shutdown().
    ~AsyncHelperSlot();
    AsyncHelperSlot(const AsyncHelperSlot&) = delete;
    AsyncHelperSlot& operator=(const AsyncHelperSlot&) = delete;

    // Drops the waiting tasks and queues task as the only one. Without a running helper (first request,
    // or after shutdown) the request is accepted only when is_open() answers true; it is called with the
    // slot's mutex held. False when refused; the task is then never run.
    bool submit(const std::function<bool()>& is_open, const AsyncHelper::Task& task);
    // Takes the helper away, then stops it: waiting tasks are dropped and the running one completes
    // before this returns (unless called from that task itself, see AsyncHelper::stop).
    void shutdown();
    // Whether a helper (and its thread) exists.
    bool has_helper() const;

  private:
    mutable std::mutex mutex_;
    std::unique_ptr<AsyncHelper> helper_;  // guarded by mutex_
};
