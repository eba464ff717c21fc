#pragma once

#include <cstdint>
#include <optional>

#include "embedder/task.h"

namespace nimbic {

// The binding's entry. Class side: opening and binding the media core and the texture plug-in for the
// calling thread. Instance side: the client of the channel "nimbic" (GUI thread), forwarding to the
// thread's NimbicPlatform instance.
class NimbicCore {
  public:
    // Opens libnimbic_export.so and libnimbic.so for the calling thread and gives every binding table its
    // lookup function; functions are then resolved one by one on first use. Once per thread: the UI thread
    // before creating the device, the preview and export threads before GsDevice::initThreadContext.
    // Throws LoaderError when a library cannot be opened; a second call on one thread throws
    // LateInitializationError ("setTexturePtr") after replacing only the device table's lookup.
    static void ensureInitialized();

    // "registerTexture": the new texture's id, or none.
    embedder::Task<std::optional<std::int64_t>> registerTexture() const;
    // "output" {"id"}: the address of the texture's bridge (what GsView::create takes), or none.
    embedder::Task<std::optional<std::int64_t>> output(std::int64_t textureId) const;
    // "unregisterTexture" {"id"}: drops the bridge; the plug-in answers none.
    embedder::Task<std::optional<std::int64_t>> unregisterTexture(std::int64_t textureId) const;
};

}  // namespace nimbic
