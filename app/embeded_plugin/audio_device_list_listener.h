#pragma once

#include <vector>

#include "embeded_plugin/audio_device_info.h"

namespace cutloom {

// Told the full device list (inputs and outputs, in the host's order) whenever the host reports it. The
// settings dialog listens while it is open.
class AudioDeviceListListener {
  public:
    virtual ~AudioDeviceListListener() = default;
    virtual void onDeviceListChanged(const std::vector<AudioDeviceInfo>& devices) = 0;
};

}  // namespace cutloom
