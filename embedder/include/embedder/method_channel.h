#pragma once

#include <functional>
#include <string>

#include "embedder/export.h"
#include "embedder/method_call.h"
#include "embedder/method_response.h"
#include "embedder/method_result.h"
#include "embedder/task.h"
#include "embedder/value.h"

namespace embedder {

class Messenger;

using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult result)>;
using MethodResponseCallback = std::function<void(const MethodResponse& response)>;

// A named channel carrying method calls in the standard method codec over a messenger (which must outlive
// it). Calls go to the other side's handler for the same name; every call gets exactly one response, on the
// calling thread's loop, whichever thread answered.
class EMBEDDER_API MethodChannel {
  public:
    MethodChannel(const Messenger& messenger, std::string name);

    const std::string& name() const { return name_; }

    // Sends the call; onResponse (if any) runs once on the calling thread's loop. Without a loop on the
    // calling thread, onResponse runs at once with the error kErrorNoEventLoop.
    void invokeMethod(std::string method, Value argument = {}, MethodResponseCallback onResponse = {}) const;
    // The same as an awaitable step; the call is sent before call() returns. The channel may be destroyed
    // while the call is in flight: the answer still resumes the awaiting coroutine, which checks its own
    // object's lifetime before touching it (embedder/lifetime.h).
    Task<MethodResponse> call(std::string method, Value argument = {}) const;

    // The handler runs on this side's loop (the platform thread or the GUI thread) for every incoming call,
    // in arrival order. Without a handler calls answer not-implemented; an exception thrown by the handler
    // answers the error kErrorHandlerException (unless it already answered). An empty handler removes it.
    void setMethodCallHandler(MethodCallHandler handler) const;

  private:
    const Messenger& messenger_;
    std::string name_;
};

}  // namespace embedder
