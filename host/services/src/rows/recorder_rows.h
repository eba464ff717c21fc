#pragma once

#include <memory>

#include "host/method_table.h"

namespace host {

class AudioDeviceManager;
class PulseConnection;
class WavRecorder;

// The recorder rows: the one WAV recorder of the process. A start records the chosen input by its name
// ("default" or an unknown id: the current default input), leaving the desktop's defaults alone; a start and
// a stop may carry the moment of the user's press, so the file lasts from the one to the other.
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
