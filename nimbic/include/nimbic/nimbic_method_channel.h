#pragma once

#include "embedder/method_channel.h"
#include "nimbic/nimbic_platform_interface.h"

namespace embedder {
class Messenger;
}

namespace nimbic {

// The channel "nimbic" with the standard method codec over a messenger that outlives this object.
class MethodChannelNimbic final : public NimbicPlatform {
  public:
    explicit MethodChannelNimbic(const embedder::Messenger& messenger);

    embedder::Task<std::optional<std::int64_t>> registerTexture() override;
    embedder::Task<std::optional<std::int64_t>> output(std::int64_t textureId) override;
    embedder::Task<std::optional<std::int64_t>> unregisterTexture(std::int64_t textureId) override;

  private:
    embedder::MethodChannel channel_;
};

}  // namespace nimbic
