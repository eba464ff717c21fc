#pragma once

#include "host/method_table.h"

namespace host {

// "startAudioDeviceEnumerator": the audio device list and its change events. The device manager is not built
// yet: the row answers not-implemented.
class DeviceRows {
  public:
    void addRows(MethodTable& table);
};

}  // namespace host
