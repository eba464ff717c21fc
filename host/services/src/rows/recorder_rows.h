#pragma once

#include <memory>

#include "host/method_table.h"

namespace host {

class AudioDeviceManager;
class PulseConnection;
class WavRecorder;

// The recorder rows: the one WAV recorder of the process, which records the default input. A start first
// makes the chosen input the default one ("default" keeps the current default).
class RecorderRows {
  public:
    // devices: the manager whose ids the UI chooses from; outlives the rows.
    RecorderRows(std::shared_ptr<PulseConnection> pulse, AudioDeviceManager& devices);
    ~RecorderRows();  // stops a recording under way, leaving its file complete
    void addRows(MethodTable& table);

  private:
    AudioDeviceManager& devices_;
    const std::unique_ptr<WavRecorder> recorder_;
};

}  // namespace host
