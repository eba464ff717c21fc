#pragma once

#include "host/method_table.h"

namespace host {

// The recorder rows: the one WAV recorder of the default input. The recorder is not built yet: arguments are
// checked; the rows that need it answer not-implemented.
class RecorderRows {
  public:
    void addRows(MethodTable& table);
};

}  // namespace host
