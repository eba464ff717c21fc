#pragma once

#include "host/handle_registry.h"
#include "host/method_table.h"

namespace host {

// The Lottie decoder rows: animations loaded by rlottie and rendered into media core textures. Decoder
// handles are ids of the plug-in's registry.
class LottieRows {
  public:
    explicit LottieRows(HandleRegistry& handles) : handles_(handles) {}
    void addRows(MethodTable& table);

  private:
    HandleRegistry& handles_;
};

}  // namespace host
