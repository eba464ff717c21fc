#pragma once

#include "host/method_table.h"

namespace host {

// The audio encoder rows: the current AAC or PCM encoder fed 16-bit stereo blocks. The encoder is not built
// yet: arguments are checked; the rows that need it answer not-implemented.
class AudioEncoderRows {
  public:
    void addRows(MethodTable& table);
};

}  // namespace host
