#pragma once

#include <cstdint>
#include <memory>

#include "embedder/task.h"
#include "embeded_plugin/embeded_method_channel.h"

namespace cutloom {

// The host method that closes one kind of host object, by name (for the call sent without waiting) and as
// the client's coroutine (for the awaited one). The call sent without waiting carries the handle, or what
// `argument` makes of it when set.
struct HostCloseMethod {
    const char* name;
    embedder::Task<void> (EmbededMethodChannel::*call)(std::int64_t handle) const;
    embedder::Value (*argument)(std::int64_t handle) = nullptr;
};

// The handle of one host object that a UI wrapper owns (0: no host object), with the wrapper's safety net:
// a wrapper dropped without destroy() closes the host object from its destructor, sending the close method
// with the handle without waiting (a destructor never waits). destroy() detaches that net first and then
// closes in the order its wrapper gives. Move-only; on the owner's thread only.
//
// The state sits behind a shared pointer so that a destroy() in flight finishes its steps (zeroing the handle
// after the answer) even if the wrapper was moved or dropped meanwhile.
class HostHandle {
  public:
    HostHandle() = default;
    // close: the host method that closes the object, called with the handle as its argument.
    HostHandle(std::int64_t handle, HostCloseMethod close);
    ~HostHandle();
    HostHandle(HostHandle&&) noexcept = default;
    HostHandle& operator=(HostHandle&& other) noexcept;
    HostHandle(const HostHandle&) = delete;
    HostHandle& operator=(const HostHandle&) = delete;

    std::int64_t value() const { return state_ ? state_->handle : 0; }
    bool valid() const { return value() != 0; }

    // Detaches the safety net; when the handle is not 0 and no destroy is under way: sends the close
    // method, waits for its answer, then sets the handle to 0 (decoders, writer). A second destroy, also one
    // made while the first waits, sends nothing. An error answer is raised; the handle is 0 afterwards
    // either way.
    embedder::Task<void> closeThenClear();
    // The same with another method than the safety net's (a writer finished rather than discarded).
    embedder::Task<void> closeThenClear(HostCloseMethod method);
    // Detaches the safety net; when the handle is not 0: sets it to 0, then sends the close method with the
    // old handle and waits (encoders).
    embedder::Task<void> clearThenClose();

  private:
    struct State {
        std::int64_t handle = 0;
        HostCloseMethod close;
        bool detached = false;  // destroy() was called: the destructor sends nothing
        bool closing = false;   // a destroy's close call is in flight
    };
    void closeWithoutWaiting() noexcept;

    std::shared_ptr<State> state_;
};

}  // namespace cutloom
