#pragma once

#include <string>

#include "embedder/export.h"
#include "embedder/messenger.h"
#include "embedder/texture_registrar.h"

namespace embedder {

// What a host plug-in receives when it is registered: the platform messenger (its channel handlers run on the
// platform thread) and the texture registrar. Owned by the engine; a plug-in keeps what it needs of it.
class EMBEDDER_API PluginRegistrar {
  public:
    PluginRegistrar(std::string key, const Messenger& messenger, TextureRegistrar& textures)
        : key_(std::move(key)), messenger_(messenger), textures_(textures) {}

    const std::string& key() const { return key_; }
    const Messenger& messenger() const { return messenger_; }
    TextureRegistrar& textures() const { return textures_; }

  private:
    std::string key_;
    const Messenger& messenger_;
    TextureRegistrar& textures_;
};

}  // namespace embedder
