#pragma once

#include "host/method_table.h"

namespace host {

// The PCM player rows: players by handle that play pushed 16-bit stereo chunks. The service is not built yet:
// arguments are checked, then the rows answer not-implemented.
class PlayerRows {
  public:
    void addRows(MethodTable& table);
};

}  // namespace host
