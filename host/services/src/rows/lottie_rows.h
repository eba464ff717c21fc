#pragma once

#include "host/method_table.h"

namespace host {

// The Lottie decoder rows: animations loaded and rendered into media core textures. The service is not built
// yet: arguments are checked, then the rows answer not-implemented.
class LottieRows {
  public:
    void addRows(MethodTable& table);
};

}  // namespace host
