/*
 * Turns PulseAudio's callback-driven client interface into calls that block with a time limit. A
 * Lock starts the loop and takes its mutex; under it readyContext creates or reuses the context
 * and sleeps in waitUntil, which gives the mutex up so that the loop can work. State changes come
 * back through onContextState, which tells the observers and then wakes the sleepers to test their
 * conditions again. askStream follows the same pattern for a single stream operation, its callback
 * filling in a record on the waiting caller's stack.
 */
#include "audio/pulse_connection.h"

#include <pulse/error.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <stdexcept>

namespace host {

PulseConnection::PulseConnection(std::string applicationName)
    : applicationName_(std::move(applicationName)), loop_(pa_threaded_mainloop_new()) {
    if (loop_ == nullptr) throw std::runtime_error("no sound server loop");
    pa_threaded_mainloop_set_name(loop_, "sound-server");
}

PulseConnection::~PulseConnection() {
    if (running_) {
        pa_threaded_mainloop_lock(loop_);
        releaseContext();
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);  // joins the loop thread; needs the lock free
    } else {
        // The loop thread never ran, so no other thread can be inside the loop and the lock is not
        // needed.
        releaseContext();
    }
    pa_threaded_mainloop_free(loop_);
}

void PulseConnection::startLoop() {
    // If the start throws, call_once leaves the flag unset, so the next Lock tries again; running_
    // stays false and the destructor will not try to stop a thread that does not exist.
    std::call_once(started_, [this] {
        if (pa_threaded_mainloop_start(loop_) < 0)
            throw std::runtime_error("the sound server loop did not start");
        running_ = true;
    });
}

PulseConnection::Lock::Lock(PulseConnection& connection) : connection_(connection) {
    // This comes before locking: if it throws, the Lock was never constructed, so its destructor
    // does not run and no unlock is left unmatched.
    connection_.startLoop();
    pa_threaded_mainloop_lock(connection_.loop_);
}

PulseConnection::Lock::~Lock() {
    pa_threaded_mainloop_unlock(connection_.loop_);
}

pa_context* PulseConnection::readyContext(std::string* error) {
    // When an attempt is already under way, connect leaves it alone and the wait below joins it.
    if (currentContext() == nullptr) connect(error);
    if (context_ == nullptr) return nullptr;
    const ContextRef held(context_);
    pa_context* context = held.get();
    // Any state outside these three ends the wait, so a failed context is noticed at once instead
    // of after the full limit.
    waitUntil([context] {
        return pa_context_get_state(context) != PA_CONTEXT_CONNECTING &&
               pa_context_get_state(context) != PA_CONTEXT_AUTHORIZING &&
               pa_context_get_state(context) != PA_CONTEXT_SETTING_NAME;
    });
    // The context may have been replaced meanwhile (a user reconnected on the loop thread): answer the one
    // that is current now, if it is ready.
    if (pa_context* ready = currentContext()) return ready;
    if (error != nullptr) {
        // A context still authorizing after 3000 ms counts as good and has no error of its own, so
        // the timeout text is used; one that failed reports its own error. The slow context is
        // kept, and a later call can go on waiting for it.
        if (context_ != context || PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            *error = "the sound server did not answer in time";
        else
            *error = errorText(context);
    }
    return nullptr;
}

pa_context* PulseConnection::currentContext() const {
    return context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY ? context_ : nullptr;
}

void PulseConnection::connectInBackground() {
    if (context_ != nullptr && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return;
    connect(nullptr);
}

void PulseConnection::connect(std::string* error) {
    if (context_ != nullptr && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return;  // under way
    releaseContext();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), applicationName_.c_str());
    if (context_ == nullptr) {
        if (error != nullptr) *error = "no sound server context";
        return;
    }
    // context_ is already set here, so a state change raised during the connect call itself passes
    // the check in onContextState.
    pa_context_set_state_callback(context_, &PulseConnection::onContextState, this);
    // Never start a server of our own: the session runs one (the PulseAudio daemon or PipeWire's server),
    // and a missing one is an error the caller reports.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 && error != nullptr)
        *error = errorText(context_);
}

void PulseConnection::releaseContext() {
    if (context_ == nullptr) return;
    // Cleared before disconnecting, because the disconnect changes the state and would otherwise
    // call the observers in the middle of the release.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    // Gives up only this object's reference; a ContextRef held by a waiting caller still keeps the
    // context alive.
    pa_context_unref(context_);
    context_ = nullptr;
}

void PulseConnection::onContextState(pa_context* context, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    if (context != connection->context_) return;
    const pa_context_state_t state = pa_context_get_state(context);
    // Copied: an observer may add or remove observers.
    const std::vector<std::pair<int, StateObserver>> observers = connection->observers_;
    // An observer added during this round is first called at the next change.
    for (const auto& [token, observer] : observers)
        observer(context, state);
    connection->wake();
}

bool PulseConnection::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    if (done()) return true;
    if (pa_threaded_mainloop_in_thread(loop_)) return false;  // the loop thread never waits
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A timer on the loop wakes this wait at the deadline, so no wait outlives it even when the server is
    // silent.
    timeval due{};
    pa_gettimeofday(&due);
    // The library counts in microseconds: the default 3000 ms is added as 3,000,000.
    pa_timeval_add(
        &due, static_cast<pa_usec_t>(std::chrono::duration_cast<std::chrono::microseconds>(limit).count()));
    pa_mainloop_api* loopApi = pa_threaded_mainloop_get_api(loop_);
    pa_time_event* timer = loopApi->time_new(
        loopApi, &due,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* loop) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
        },
        loop_);
    // A signal wakes every waiter, whatever it was meant for, so the condition is tested again
    // after each one.
    while (!done() && std::chrono::steady_clock::now() < deadline)
        pa_threaded_mainloop_wait(loop_);
    if (timer != nullptr) loopApi->time_free(timer);
    // Asked afresh, so a result that arrived just as the time ran out still counts.
    return done();
}

PulseConnection::StreamAnswer PulseConnection::askStream(pa_stream* stream, const StreamRequest& request) {
    struct Pending {
        PulseConnection* connection;
        StreamAnswer answer;
    } pending{this, {true, false, false}};
    pa_operation* operation = request(
        [](pa_stream*, int success, void* data) {
            // Loop thread, lock held: the waiting caller looks at it once woken.
            auto* waiting = static_cast<Pending*>(data);
            waiting->answer.answered = true;
            // A refusal arrives as success 0 and gives answered true, accepted false; a timeout
            // leaves both false.
            waiting->answer.accepted = success != 0;
            waiting->connection->wake();
        },
        &pending);
    if (operation == nullptr) return {};
    // A stream that fails ends the wait early, since its answer may never come.
    waitUntil([&] { return pending.answer.answered || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); });
    // No callback may reach `pending` once this returns.
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return pending.answer;
}

void PulseConnection::wake() {
    // With 0 the signalling thread does not wait for the woken one to acknowledge, so the loop
    // thread carries on.
    pa_threaded_mainloop_signal(loop_, 0);
}

pa_mainloop_api* PulseConnection::api() {
    return pa_threaded_mainloop_get_api(loop_);
}

int PulseConnection::addStateObserver(StateObserver observer) {
    // Tokens count up from 1 and are not reused, so removing an old one cannot hit a newer
    // observer.
    const int token = nextObserver_++;
    observers_.emplace_back(token, std::move(observer));
    return token;
}

void PulseConnection::removeStateObserver(int token) {
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [token](const auto& entry) { return entry.first == token; }),
                     observers_.end());
}

std::string PulseConnection::errorText(pa_context* context) {
    const int code = context != nullptr ? pa_context_errno(context) : PA_ERR_UNKNOWN;
    const char* text = pa_strerror(code);
    return text != nullptr ? text : "unknown sound server error";
}

}  // namespace host
