#pragma once

#include "host/host_log.h"
#include "host/method_table.h"

namespace host {

// "writeLog": one line of the UI in the host's log.
class LogRows {
  public:
    explicit LogRows(HostLog& log) : log_(log) {}
    void addRows(MethodTable& table);

  private:
    HostLog& log_;  // owned by the plug-in
};

}  // namespace host
