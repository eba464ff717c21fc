#pragma once

#include "host/method_table.h"

namespace host {

// The media writer rows: the one writer of MP4, MOV and M4A files. The writer is not built yet: arguments are
// checked, then "createMediaWriter" and "destroyMediaWriter" answer not-implemented.
class WriterRows {
  public:
    void addRows(MethodTable& table);
};

}  // namespace host
