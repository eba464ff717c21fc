#include "nimbic_plugin.h"

#include <optional>
#include <string_view>
#include <utility>

#include "embedder/method_channel.h"

namespace {

constexpr const char* kChannel = "nimbic";

// The integer under "id" of a map argument; none for anything else (no argument, not a map, no "id", an
// "id" that is not an integer).
std::optional<std::int64_t> idArgument(const embedder::Value& argument) {
    const embedder::Value* id = argument.find("id");
    if (!id || !id->isInt()) return std::nullopt;
    return id->asInt();
}

}  // namespace

void NimbicPlugin::registerWith(embedder::PluginRegistrar& registrar) {
    install(registrar.messenger(), &registrar.textures());
}

std::shared_ptr<NimbicPlugin> NimbicPlugin::install(const embedder::Messenger& messenger,
                                                    embedder::TextureRegistrar* textureRegistry) {
    auto plugin = std::make_shared<NimbicPlugin>(textureRegistry);
    embedder::MethodChannel(messenger, kChannel)
        .setMethodCallHandler([plugin](const embedder::MethodCall& call, embedder::MethodResult result) {
            plugin->handle(call, result);
        });
    return plugin;
}

NimbicPlugin::NimbicPlugin(embedder::TextureRegistrar* textureRegistry) : textureRegistry_(textureRegistry) {}

void NimbicPlugin::handle(const embedder::MethodCall& call, const embedder::MethodResult& result) {
    if (call.method == "registerTexture") {
        registerTexture(call, result);
    } else if (call.method == "unregisterTexture") {
        unregisterTexture(call, result);
    } else if (call.method == "output") {
        output(call, result);
    } else {
        result.notImplemented();
    }
}

void NimbicPlugin::registerTexture(const embedder::MethodCall&, const embedder::MethodResult& result) {
    std::shared_ptr<ToolkitTetureBridge> bridge = ToolkitTetureBridge::create(textureRegistry_);
    const std::int64_t id = bridge->textureId();
    // Without a registry every bridge is stored under -1, replacing (and releasing) an earlier one.
    textures_[id] = std::move(bridge);
    result.success(id);
}

void NimbicPlugin::unregisterTexture(const embedder::MethodCall& call, const embedder::MethodResult& result) {
    const std::optional<std::int64_t> id = idArgument(call.argument);
    if (id) {
        auto it = textures_.find(*id);
        if (it != textures_.end()) {
            // The entry goes first, then the registry forgets the id; an id the plug-in does not hold never
            // reaches the registry.
            std::shared_ptr<ToolkitTetureBridge> removed = std::move(it->second);
            textures_.erase(it);
            if (textureRegistry_) textureRegistry_->unregisterTexture(*id);
        }
    }
    result.success();
}

void NimbicPlugin::output(const embedder::MethodCall& call, const embedder::MethodResult& result) {
    const std::optional<std::int64_t> id = idArgument(call.argument);
    auto it = id ? textures_.find(*id) : textures_.end();
    if (it == textures_.end()) {
        result.success();
        return;
    }
    // The address carries no reference: it is valid while the entry exists.
    result.success(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(it->second.get())));
}
