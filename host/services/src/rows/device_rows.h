#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "audio/audio_device_manager.h"
#include "embedder/value.h"
#include "host/method_table.h"

namespace host {

// "startAudioDeviceEnumerator": the audio devices and their change events. Each start sends the device list
// and the default input; from the first start on, every change sends the new list or the new default device
// ("onDefaultOutputDeviceChanged" only on a change, never at the start).
class DeviceRows {
  public:
    // Sends one event to the UI; any thread, in the order of the calls.
    using EventSender = std::function<void(std::string_view method, const embedder::Value& argument)>;

    DeviceRows(std::shared_ptr<PulseConnection> pulse, EventSender sendEvent);
    ~DeviceRows();
    void addRows(MethodTable& table);

    // The manager whose device ids the recorder's start chooses from.
    AudioDeviceManager& manager() { return *manager_; }

  private:
    // What the manager's changes send; its handlers run on the sound server's loop thread.
    AudioDeviceManager::Listener listener();

    const EventSender sendEvent_;
    // Made after sendEvent_, destroyed before it: no handler of the manager outlives what it uses.
    const std::unique_ptr<AudioDeviceManager> manager_;
};

}  // namespace host
