/*
 * Binds the current thread to the native libraries and passes texture requests on to the platform
 * instance. Binding state belongs to the thread, so a GUI, preview or export thread calls
 * ensureInitialized once for itself before using the wrappers. The texture methods also need
 * NimbicPlatform::setInstance on the same thread.
 */
#include "nimbic/nimbic.h"

#include "detail/library_loader.h"
#include "detail/thread_binding.h"
#include "nimbic/nimbic_ffi.h"
#include "nimbic/nimbic_platform_interface.h"

namespace nimbic {

namespace {
constexpr const char* kCoreLibrary = "libnimbic_export.so";
}  // namespace

void NimbicCore::ensureInitialized() {
    using detail::TableId;
    void* library = detail::LibraryLoader::open(kCoreLibrary);
    detail::LookupFunction lookup = detail::LibraryLoader::lookupOf(library);
    detail::ThreadBinding& binding = detail::threadBinding();
    binding.coreLookup = lookup;
    // This table and coreLookup are filled before the plug-in step, so they are set even when a
    // second call throws there.
    binding.table(TableId::GsDevice).lookup = lookup;
    NimbicFFI::ensureInitialized();
    // The other tables after the plug-in: a second call fails above and leaves them as they were.
    for (std::size_t index = 0; index < detail::kTableCount; ++index) {
        const auto id = static_cast<TableId>(index);
        if (id != TableId::GsDevice) binding.table(id).lookup = lookup;
    }
}

embedder::Task<std::optional<std::int64_t>> NimbicCore::registerTexture() const {
    return NimbicPlatform::instance().registerTexture();
}

embedder::Task<std::optional<std::int64_t>> NimbicCore::output(std::int64_t textureId) const {
    return NimbicPlatform::instance().output(textureId);
}

embedder::Task<std::optional<std::int64_t>> NimbicCore::unregisterTexture(std::int64_t textureId) const {
    return NimbicPlatform::instance().unregisterTexture(textureId);
}

}  // namespace nimbic
