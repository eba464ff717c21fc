#pragma once

#include <pulse/context.h>
#include <pulse/mainloop-api.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace host {

// The host's one connection to the sound server over its client protocol (any server that speaks it: the
// PulseAudio daemon or PipeWire's server). It owns the loop thread that runs every callback of the player,
// the recorder and the device manager, and the context they share; both start on first use.
//
// Threads and locks: every field of the context, its streams and operations is touched only with the loop's
// lock held (Lock), on the loop thread (callbacks already hold it) or on a caller's thread. Callers may wait
// (waitUntil), the loop thread never does. Lock order: the loop's lock first, then any mutex of a user of the
// connection (the player's chunk queue, the recorder's hand-off), never the other way round.
//
// A context that failed (the server went away) stays failed until the next readyContext or
// connectInBackground makes a new one; streams of the old one fail with it and keep it alive until they are
// let go.
class PulseConnection {
  public:
    // How long a caller waits for the server to answer one request before giving up.
    static constexpr std::chrono::milliseconds kAnswerLimit{3000};

    explicit PulseConnection(std::string applicationName);
    ~PulseConnection();  // any thread but the loop's; users have let go of their streams and callbacks
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Holds the loop's lock for its scope; starts the loop thread the first time. Not on the loop thread.
    class Lock {
      public:
        explicit Lock(PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        PulseConnection& connection_;
    };

    // Keeps a context alive while a caller waits with it (lock held): the connection lets go of a failed
    // context when it connects anew, and the context's streams and requests do not hold it.
    class ContextRef {
      public:
        explicit ContextRef(pa_context* context) : context_(pa_context_ref(context)) {}
        ~ContextRef() { pa_context_unref(context_); }
        ContextRef(const ContextRef&) = delete;
        ContextRef& operator=(const ContextRef&) = delete;

        pa_context* get() const { return context_; }

      private:
        pa_context* context_;
    };

    // Lock held, not on the loop thread: the ready context, connecting a new one first when there is none or
    // the last one failed; waits for the server at most kAnswerLimit. Null when no server answers, with the
    // reason in *error.
    pa_context* readyContext(std::string* error);

    // Lock held: the context when it is ready, else null; never connects.
    pa_context* currentContext() const;

    // Lock held, any thread: starts connecting when there is no ready or connecting context; never waits.
    void connectInBackground();

    // Lock held, not on the loop thread: waits for wake() until done() holds or the limit passes; answers
    // done(). The lock is released while waiting, so callbacks run meanwhile.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kAnswerLimit);

    // Lock held: wakes every waitUntil to look at its condition again (a callback's result arrived).
    void wake();

    // Lock held, not on the loop thread: makes a request of the stream that the server answers with success
    // (request passes the callback and its data to pa_stream_cork, pa_stream_update_timing_info, ...) and
    // waits for the answer while the stream stays good, at most kAnswerLimit.
    struct StreamAnswer {
        bool issued = false;    // the request was made
        bool answered = false;  // the server answered in time
        bool accepted = false;  // and it succeeded
    };
    using StreamRequest = std::function<pa_operation*(pa_stream_success_cb_t callback, void* data)>;
    StreamAnswer askStream(pa_stream* stream, const StreamRequest& request);

    // Lock held: the loop's interface, for timers and deferred work of the connection's users.
    pa_mainloop_api* api();

    // Lock held: observers of the context's state, called on the loop thread (lock held) at each change of
    // the current context (connecting, ready, failed, ...). Answers the token that removes it.
    using StateObserver = std::function<void(pa_context* context, pa_context_state_t state)>;
    int addStateObserver(StateObserver observer);
    void removeStateObserver(int token);

    // The server's last error on the context as text (lock held).
    static std::string errorText(pa_context* context);

  private:
    void startLoop();
    void connect(std::string* error);
    void releaseContext();
    static void onContextState(pa_context* context, void* self);

    const std::string applicationName_;
    std::once_flag started_;
    pa_threaded_mainloop* loop_ = nullptr;  // made in the constructor, runs from the first Lock on
    std::atomic<bool> running_{false};      // set once by startLoop
    pa_context* context_ = nullptr;         // guarded by the loop's lock
    std::vector<std::pair<int, StateObserver>> observers_;  // guarded by the loop's lock
    int nextObserver_ = 1;                                  // guarded by the loop's lock
};

}  // namespace host
