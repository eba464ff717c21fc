/*
 * Keeps a listener informed of the sound server's devices by reading the whole list again on
 * relevant events and comparing it with told_, the last state reported. Once a context is ready,
 * control runs from follow through refresh and reader_ to onSnapshot; a server event enters again
 * at refresh. A failed context enters at onContextState, which reports an empty snapshot and arms
 * a timer whose reconnection comes back to the same observer. inputName stands apart: it blocks on
 * a reader of its own and leaves the followed state alone.
 */
#include "audio/audio_device_manager.h"

#include <pulse/operation.h>
#include <pulse/timeval.h>

namespace host {

namespace {

constexpr pa_usec_t kReconnectDelay = PA_USEC_PER_SEC;

// True while the context is still connecting as well as when it is ready; false once it has failed
// or terminated.
bool contextAlive(pa_context* context) {
    return PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
}

}  // namespace

AudioDeviceManager::AudioDeviceManager(std::shared_ptr<PulseConnection> pulse, Listener listener)
    : pulse_(std::move(pulse)), listener_(std::move(listener)) {}

AudioDeviceManager::~AudioDeviceManager() {
    // Neither start nor inputName has run, so nothing is registered and the connection need not be
    // locked.
    if (!used_) return;
    PulseConnection::Lock lock(*pulse_);
    // This and the steps below each detach something that holds `this`; one left behind would call
    // into a destroyed manager.
    if (observerToken_ != 0) pulse_->removeStateObserver(observerToken_);
    reader_.cancel();
    if (followed_ != nullptr) pa_context_set_subscribe_callback(followed_, nullptr, nullptr);
    if (reconnect_ != nullptr) pulse_->api()->time_free(reconnect_);
}

std::optional<DeviceSnapshot> AudioDeviceManager::readNow(pa_context* context) {
    // Destruction runs in reverse: the reader drops its callback while the context and `result`,
    // which that callback writes, still exist.
    const PulseConnection::ContextRef held(context);
    std::optional<DeviceSnapshot> result;
    DeviceReader reader;  // cancelled on return while the lock is still held
    if (!reader.begin(context, [&](DeviceSnapshot snapshot) {
            result = std::move(snapshot);
            pulse_->wake();
        }))
        return std::nullopt;
    // The context is tested too, since a read whose context fails never finishes. An empty
    // snapshot counts as a result.
    pulse_->waitUntil([&] { return result.has_value() || !contextAlive(context); });
    return result;
}

std::optional<std::string> AudioDeviceManager::inputName(std::uint32_t id) {
    used_ = true;
    PulseConnection::Lock lock(*pulse_);
    pa_context* ready = pulse_->readyContext(nullptr);
    if (ready == nullptr) return std::nullopt;
    const std::optional<DeviceSnapshot> now = readNow(ready);
    if (!now) return std::nullopt;
    for (const AudioDevice& device : now->devices)
        if (device.direction == AudioDeviceType::input && device.id == id) return device.serverName;
    return std::nullopt;
}

void AudioDeviceManager::start() {
    used_ = true;
    PulseConnection::Lock lock(*pulse_);
    // Set on each call, so a repeated start announces the full state again, even unchanged, while
    // the observer is added once.
    announcePending_ = true;
    if (observerToken_ == 0) {
        observerToken_ = pulse_->addStateObserver(
            [this](pa_context* context, pa_context_state_t state) { onContextState(context, state); });
    }
    if (pa_context* context = pulse_->currentContext()) {
        // Skipped for a context already followed, which would otherwise be subscribed twice.
        if (followed_ != context) follow(context);
        refresh();
    } else {
        // Ready or failed, the observer hears of it and announces then.
        pulse_->connectInBackground();
    }
}

void AudioDeviceManager::onContextState(pa_context* context, pa_context_state_t state) {
    if (state == PA_CONTEXT_READY) {
        follow(context);
        refresh();
        return;
    }
    if (PA_CONTEXT_IS_GOOD(state)) return;  // still connecting
    // The server went away (or never answered): no devices until it is back.
    reader_.cancel();
    // Cleared before onSnapshot, which ends by starting another read when this is set.
    rerunPending_ = false;
    // Keeps the destructor off a dead context, and lets a later start subscribe even if a new
    // context gets the same address.
    if (followed_ == context) followed_ = nullptr;
    // Takes the normal path: a waiting start is announced with no devices, otherwise the list
    // change is reported if there were any.
    onSnapshot(DeviceSnapshot{});
    scheduleReconnect();
}

void AudioDeviceManager::follow(pa_context* context) {
    followed_ = context;
    pa_context_set_subscribe_callback(context, &AudioDeviceManager::onServerEvent, this);
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
    // Dropping the reference does not cancel the request; its outcome is not awaited.
    if (pa_operation* operation = pa_context_subscribe(context, mask, nullptr, nullptr))
        pa_operation_unref(operation);
}

void AudioDeviceManager::onServerEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t,
                                       void* self) {
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // Sinks and sources that come or go change the list; the server's events carry its defaults. Changes of
    // a sink or source itself (volume, ports) are frequent and change neither: not read.
    const bool device = facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE;
    if ((device && kind != PA_SUBSCRIPTION_EVENT_CHANGE) || facility == PA_SUBSCRIPTION_EVENT_SERVER)
        static_cast<AudioDeviceManager*>(self)->refresh();
}

void AudioDeviceManager::refresh() {
    // One read at a time: changes during a read ask for one more read after it.
    if (reader_.busy()) {
        // A flag, not a count: five events during one read cause one more read.
        rerunPending_ = true;
        return;
    }
    pa_context* context = pulse_->currentContext();
    if (context == nullptr) return;
    // Cleared before the read begins, so an event arriving during it can ask for another.
    rerunPending_ = false;
    reader_.begin(context, [this](DeviceSnapshot snapshot) { onSnapshot(std::move(snapshot)); });
}

void AudioDeviceManager::onSnapshot(DeviceSnapshot snapshot) {
    if (announcePending_) {
        announcePending_ = false;
        told_ = std::move(snapshot);
        if (listener_.announced) listener_.announced(told_);
    } else {
        const auto changed = [](const std::optional<AudioDevice>& now,
                                const std::optional<AudioDevice>& before) {
            // Losing a default is not reported. Going from A to none is silent, but A coming back
            // is reported, because told_ then holds none.
            return now && (!before || before->id != now->id);
        };
        // Compares whole entries in order, so a new description or channel count is reported as
        // well once a read sees it.
        if (snapshot.devices != told_.devices && listener_.listChanged)
            listener_.listChanged(snapshot.devices);
        if (changed(snapshot.defaultInput, told_.defaultInput) && listener_.defaultInputChanged)
            listener_.defaultInputChanged(*snapshot.defaultInput);
        if (changed(snapshot.defaultOutput, told_.defaultOutput) && listener_.defaultOutputChanged)
            listener_.defaultOutputChanged(*snapshot.defaultOutput);
        // Replaced after the comparisons, which need the previous state.
        told_ = std::move(snapshot);
    }
    if (rerunPending_) refresh();
}

void AudioDeviceManager::scheduleReconnect() {
    // One timer at a time: further failures while it waits do not add attempts.
    if (reconnect_ != nullptr) return;
    timeval due{};
    pa_gettimeofday(&due);
    pa_timeval_add(&due, kReconnectDelay);
    reconnect_ = pulse_->api()->time_new(
        pulse_->api(), &due,
        [](pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
            auto* manager = static_cast<AudioDeviceManager*>(self);
            // Freed and cleared before connecting: an attempt refused at once can reach
            // scheduleReconnect, which arms the next timer only when reconnect_ is null.
            api->time_free(event);
            manager->reconnect_ = nullptr;
            manager->pulse_->connectInBackground();  // its outcome reaches onContextState
        },
        this);
}

}  // namespace host
