#pragma once

#include "host/method_table.h"

namespace host {

// The video encoder rows: the one H.264 encoder fed NV12 pictures. The encoder is not built yet: arguments
// are checked; the rows that need it answer not-implemented.
class VideoEncoderRows {
  public:
    void addRows(MethodTable& table);
};

}  // namespace host
