/*
 * Finds the plug-in's texture entry and keeps its address in the current thread's binding.
 * GsView::create reads it back and gives it to new views as their present callback.
 */
#include "nimbic/nimbic_ffi.h"

#include "detail/library_loader.h"
#include "detail/thread_binding.h"
#include "nimbic/late_initialization_error.h"
#include "nimbic_plugin/nimbic_plugin_api.h"

namespace nimbic {

namespace {
constexpr const char* kPluginLibrary = "libnimbic.so";
constexpr const char* kSetTexture = "NimbicPluginCApiSetTexture";
// The entry must keep the present callback's shape.
static_assert(std::is_convertible_v<decltype(&::NimbicPluginCApiSetTexture), void (*)(void*, void*)>);
}  // namespace

void NimbicFFI::ensureInitialized() {
    void* library = detail::LibraryLoader::open(kPluginLibrary);
    void* entry = detail::LibraryLoader::lookupOf(library)(kSetTexture);
    detail::ThreadBinding& binding = detail::threadBinding();
    // The entry is set once per thread; a second call throws and leaves the stored address alone.
    if (binding.setTexturePtr)
        throw LateInitializationError("setTexturePtr", LateInitializationError::Kind::AlreadyInitialized);
    binding.setTexturePtr = entry;
}

Address NimbicFFI::setTexturePtr() {
    void* entry = detail::threadBinding().setTexturePtr;
    // Reading before ensureInitialized on this thread throws rather than handing out null.
    if (!entry) throw LateInitializationError("setTexturePtr", LateInitializationError::Kind::NotInitialized);
    return Address(entry);
}

}  // namespace nimbic
