#pragma once

#include <memory>

#include "host/handle_registry.h"
#include "host/method_table.h"

namespace host {

class PulseConnection;

// The PCM player rows: players by handle that play pushed 16-bit stereo chunks on the default output. A
// handle that names no live player (never made, destroyed, or another family's) answers false or null.
class PlayerRows {
  public:
    PlayerRows(HandleRegistry& handles, std::shared_ptr<PulseConnection> pulse)
        : handles_(handles), pulse_(std::move(pulse)) {}
    void addRows(MethodTable& table);

  private:
    HandleRegistry& handles_;
    const std::shared_ptr<PulseConnection> pulse_;
};

}  // namespace host
