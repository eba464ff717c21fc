/*
 * Keeps the platform implementation in the calling thread's binding, so setInstance serves that
 * thread alone, and instance throws while none is set or after a null one.
 */
#include "nimbic/nimbic_platform_interface.h"

#include "detail/thread_binding.h"
#include "nimbic/late_initialization_error.h"

namespace nimbic {

NimbicPlatform& NimbicPlatform::instance() {
    const std::shared_ptr<NimbicPlatform>& platform = detail::threadBinding().platform;
    if (!platform) throw LateInitializationError("_instance", LateInitializationError::Kind::NotInitialized);
    return *platform;
}

void NimbicPlatform::setInstance(std::shared_ptr<NimbicPlatform> platform) {
    detail::threadBinding().platform = std::move(platform);
}

}  // namespace nimbic
