#pragma once

#include <optional>
#include <string>
#include <vector>

#include "embeded_plugin/audio_device_info.h"

namespace cutloom {

class AudioDeviceListListener;

// The input devices the host reports, and who wants to hear of changes. One per UI thread, made on first use
// there; it changes only through the host's events, which the client's event handler passes on, and is
// never reset. UI thread only.
class AudioDeviceEnumerator {
  public:
    // The calling thread's enumerator (the UI thread's: events reach only that thread).
    static AudioDeviceEnumerator& instance();

    // Asks the host to report the devices now and on every change ("startAudioDeviceEnumerator" through the
    // thread's client), without waiting for its answer. Once, when the UI has started.
    void start() const;

    // Listeners are called in registration order; one may remove itself (or another) while being called. A
    // listener removes itself before it goes.
    void addListener(AudioDeviceListListener* listener);
    void removeListener(const AudioDeviceListListener* listener);

    // From the event handler: every listener gets the full list, then the input list becomes the inputs of
    // it in the host's order, then one line goes to the developer log.
    void onDeviceListChanged(const std::vector<AudioDeviceInfo>& devices);
    // From the event handler, after it stored the reported id with setDefaultInputDeviceId; calls nobody.
    void onDefaultInputDeviceChanged() {}
    void onDefaultOutputDeviceChanged() {}
    void setDefaultInputDeviceId(std::string id) { defaultInputDeviceId_ = std::move(id); }

    const std::vector<AudioDeviceInfo>& inputDevices() const { return inputDevices_; }
    // None until the host reports one.
    const std::optional<std::string>& defaultInputDeviceId() const { return defaultInputDeviceId_; }

  private:
    std::vector<AudioDeviceListListener*> listeners_;
    std::vector<AudioDeviceInfo> inputDevices_;
    std::optional<std::string> defaultInputDeviceId_;
};

}  // namespace cutloom
