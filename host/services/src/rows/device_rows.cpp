#include "device_rows.h"

#include "audio/audio_device_manager.h"
#include "host/console_line.h"
#include "host/host_methods.h"

namespace host {

using embedder::Value;

namespace {

// The event payload of one device: {"id", "name", "isInput", "channelCount"}.
Value deviceMap(const AudioDevice& device) {
    return Value(Value::Map{{"id", static_cast<std::int64_t>(device.id)},
                            {"name", device.name},
                            {"isInput", device.direction == AudioDeviceType::input},
                            {"channelCount", device.channelCount}});
}

Value deviceList(const std::vector<AudioDevice>& devices) {
    Value::List list;
    for (const AudioDevice& device : devices)
        list.push_back(deviceMap(device));
    return Value(std::move(list));
}

// The names of one direction as a bracketed list of quoted names, for the console.
std::string namesOf(const std::vector<AudioDevice>& devices, AudioDeviceType direction) {
    std::string text = "[";
    for (const AudioDevice& device : devices) {
        if (device.direction != direction) continue;
        if (text.size() > 1) text += ", ";
        text += "\"" + device.name + "\"";
    }
    return text + "]";
}

}  // namespace

DeviceRows::DeviceRows(std::shared_ptr<PulseConnection> pulse, EventSender sendEvent)
    : sendEvent_(std::move(sendEvent)),
      manager_(std::make_unique<AudioDeviceManager>(std::move(pulse), listener())) {}

AudioDeviceManager::Listener DeviceRows::listener() {
    // The manager calls these on the sound server's loop thread; sendEvent_ hands each event to the platform
    // thread, in this order.
    AudioDeviceManager::Listener listener;
    listener.announced = [this](const DeviceSnapshot& snapshot) {
        sendEvent_(kEventDeviceListChanged, deviceList(snapshot.devices));
        printConsoleLine("麦克风: " + namesOf(snapshot.devices, AudioDeviceType::input));
        printConsoleLine("扬声器/耳机: " + namesOf(snapshot.devices, AudioDeviceType::output));
        if (snapshot.defaultInput) {
            printConsoleLine("默认输入: " + snapshot.defaultInput->name);
            sendEvent_(kEventDefaultInputDeviceChanged, deviceMap(*snapshot.defaultInput));
        }
    };
    listener.listChanged = [this](const std::vector<AudioDevice>& devices) {
        printConsoleLine("设备列表发生变化");
        sendEvent_(kEventDeviceListChanged, deviceList(devices));
    };
    listener.defaultInputChanged = [this](const AudioDevice& device) {
        sendEvent_(kEventDefaultInputDeviceChanged, deviceMap(device));
    };
    listener.defaultOutputChanged = [this](const AudioDevice& device) {
        sendEvent_(kEventDefaultOutputDeviceChanged, deviceMap(device));
    };
    return listener;
}

DeviceRows::~DeviceRows() = default;

void DeviceRows::addRows(MethodTable& table) {
    // Answers before any event: the events leave later, from the platform thread.
    table.add("startAudioDeviceEnumerator", ArgumentRule::ignored(),
              [this](const embedder::Value&, embedder::MethodResult result) {
                  result.success(0);
                  manager_->start();
              });
}

}  // namespace host
