#pragma once

#include <pulse/context.h>
#include <pulse/subscribe.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_device.h"
#include "audio/device_reader.h"
#include "audio/pulse_connection.h"

namespace host {

// The machine's audio devices and their changes, read from the sound server. Reads answer the server's state
// at that moment (nothing is cached for them); after start, the manager follows the server's changes, and
// when the server goes away it reports no devices and reconnects every second until one answers again.
class AudioDeviceManager {
  public:
    // What the manager tells its owner, with the connection's lock held: on the loop thread, or inside start
    // when the server refuses the connection at once. The handlers only hand their work on (they never wait
    // and never lock the connection).
    struct Listener {
        // After each start: the devices and defaults as they are (no devices when no server answers).
        std::function<void(const DeviceSnapshot& snapshot)> announced;
        // A device came or went (the full new list); the default input or output became another device.
        std::function<void(const std::vector<AudioDevice>& devices)> listChanged;
        std::function<void(const AudioDevice& device)> defaultInputChanged;
        std::function<void(const AudioDevice& device)> defaultOutputChanged;
    };

    AudioDeviceManager(std::shared_ptr<PulseConnection> pulse, Listener listener);
    ~AudioDeviceManager();  // not on the loop thread; no listener call runs once it returns
    AudioDeviceManager(const AudioDeviceManager&) = delete;
    AudioDeviceManager& operator=(const AudioDeviceManager&) = delete;

    // Not on the loop thread, never waits: announces the devices soon, and from the first call on reports
    // every change (in this order: the list, the default input, the default output) until destroyed.
    void start();

    // Not on the loop thread: the server's name of the input with this id, read now (waiting for the server,
    // bounded). Nothing when no server answers or no input has the id. The server's defaults are never
    // changed: a recording opens its input by this name.
    std::optional<std::string> inputName(std::uint32_t id);

  private:
    // Lock held, not on the loop thread: one read, waiting for it; nothing when the context fails first.
    std::optional<DeviceSnapshot> readNow(pa_context* context);
    // Loop thread (or a locked caller), lock held.
    void onContextState(pa_context* context, pa_context_state_t state);
    void follow(pa_context* context);
    void refresh();
    void onSnapshot(DeviceSnapshot snapshot);
    void scheduleReconnect();
    static void onServerEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                              void* self);

    const std::shared_ptr<PulseConnection> pulse_;
    const Listener listener_;
    std::atomic<bool> used_{false};  // the connection was locked once: the destructor has to clean up

    // All guarded by the connection's lock.
    int observerToken_ = 0;           // 0 until start
    bool announcePending_ = false;    // a start waits for its announcement
    bool rerunPending_ = false;       // a change came while a read was under way
    DeviceReader reader_;             // the read that follows changes
    DeviceSnapshot told_;             // what the listener was last told
    pa_context* followed_ = nullptr;  // the context whose changes arrive; cleared when it fails
    pa_time_event* reconnect_ = nullptr;
};

}  // namespace host
