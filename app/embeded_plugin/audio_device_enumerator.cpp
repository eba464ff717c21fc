/*
 * Asks the host to start its audio device enumerator and passes each reported device list on to
 * the listeners of this thread's instance. Listeners are kept as raw pointers, so they must be
 * removed before they are destroyed.
 */
#include "embeded_plugin/audio_device_enumerator.h"

#include <algorithm>
#include <cstdio>

#include "embeded_plugin/audio_device_list_listener.h"
#include "embeded_plugin/embeded_platform.h"

namespace cutloom {

AudioDeviceEnumerator& AudioDeviceEnumerator::instance() {
    thread_local AudioDeviceEnumerator enumerator;
    return enumerator;
}

void AudioDeviceEnumerator::start() const {
    EmbededPlatform::instance().post("startAudioDeviceEnumerator", {});
}

void AudioDeviceEnumerator::addListener(AudioDeviceListListener* listener) {
    // Duplicates are not filtered: a listener added twice is called twice per change and takes two
    // removals.
    listeners_.push_back(listener);
}

void AudioDeviceEnumerator::removeListener(const AudioDeviceListListener* listener) {
    const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
    if (found != listeners_.end()) listeners_.erase(found);
}

void AudioDeviceEnumerator::onDeviceListChanged(const std::vector<AudioDeviceInfo>& devices) {
    // A listener may add or remove listeners while it is called: walk a copy, skipping the removed ones.
    const std::vector<AudioDeviceListListener*> snapshot = listeners_;
    // A listener added during the walk is not in the copy and first hears the next change.
    for (AudioDeviceListListener* listener : snapshot)
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            listener->onDeviceListChanged(devices);
    // Rebuilt after the listeners have run, so during their calls inputDevices_ still holds the
    // previous inputs.
    inputDevices_.clear();
    std::copy_if(devices.begin(), devices.end(), std::back_inserter(inputDevices_),
                 [](const AudioDeviceInfo& device) { return device.isInput(); });
    std::fprintf(stderr, "audio devices changed: %zu devices, %zu inputs\n", devices.size(),
                 inputDevices_.size());
}

}  // namespace cutloom
