#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "embedder/messenger.h"
#include "embedder/method_call.h"
#include "embedder/method_result.h"
#include "embedder/plugin_registrar.h"
#include "embedder/texture_registrar.h"
#include "toolkit_teture_bridge.h"

// Serves the channel "nimbic": registers and unregisters textures fed by pixel-buffer bridges and answers a
// texture's bridge address, which the UI hands to the media core as a view's present-callback user pointer.
// Every call, and with it every access to textures_, runs on the platform thread.
class NimbicPlugin {
  public:
    // Host start-up, GUI thread, once: the channel on the registrar's messenger, the registrar's textures.
    static void registerWith(embedder::PluginRegistrar& registrar);
    // The same on any messenger; a null registry leaves every bridge unregistered (id -1). The channel's
    // handler owns the plug-in for as long as it stays installed.
    static std::shared_ptr<NimbicPlugin> install(const embedder::Messenger& messenger,
                                                 embedder::TextureRegistrar* textureRegistry);

    explicit NimbicPlugin(embedder::TextureRegistrar* textureRegistry);

    // Platform thread: answers every call exactly once.
    void handle(const embedder::MethodCall& call, const embedder::MethodResult& result);

  private:
    void registerTexture(const embedder::MethodCall& call, const embedder::MethodResult& result);
    void unregisterTexture(const embedder::MethodCall& call, const embedder::MethodResult& result);
    void output(const embedder::MethodCall& call, const embedder::MethodResult& result);

    embedder::TextureRegistrar* const textureRegistry_;  // owned by the engine; null in tests only
    // The live bridges by texture id; an entry is the plug-in's reference, so an address answered by "output"
    // stays valid until "unregisterTexture" removes it. Platform thread only.
    std::map<std::int64_t, std::shared_ptr<ToolkitTetureBridge>> textures_;
};
