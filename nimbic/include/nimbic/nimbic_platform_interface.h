#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "embedder/task.h"

namespace nimbic {

// The texture channel client's interface. Each thread that talks to the plug-in (the GUI thread) installs its
// instance once, normally a MethodChannelNimbic over the App's messenger. Answers arrive on the calling
// thread's loop; channel errors reach the caller as PlatformException or MissingPluginException.
class NimbicPlatform {
  public:
    virtual ~NimbicPlatform() = default;

    virtual embedder::Task<std::optional<std::int64_t>> registerTexture() = 0;
    virtual embedder::Task<std::optional<std::int64_t>> output(std::int64_t textureId) = 0;
    virtual embedder::Task<std::optional<std::int64_t>> unregisterTexture(std::int64_t textureId) = 0;

    // The calling thread's instance; LateInitializationError ("_instance") when none was installed.
    static NimbicPlatform& instance();
    static void setInstance(std::shared_ptr<NimbicPlatform> platform);
};

}  // namespace nimbic
