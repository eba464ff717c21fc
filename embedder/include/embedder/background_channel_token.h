#pragma once

#include <memory>

#include "embedder/export.h"

namespace embedder {

class ChannelHub;

// Grants a worker thread access to the platform side's channels. The GUI thread takes it from its messenger
// and hands it over in the worker's start parameters; the worker makes its own messenger from it
// (Messenger::forBackground). It does not keep the engine alive.
class EMBEDDER_API BackgroundChannelToken {
  public:
    BackgroundChannelToken() = default;
    bool valid() const { return !hub_.expired(); }

  private:
    friend class Messenger;
    explicit BackgroundChannelToken(std::weak_ptr<ChannelHub> hub) : hub_(std::move(hub)) {}

    std::weak_ptr<ChannelHub> hub_;
};

}  // namespace embedder
