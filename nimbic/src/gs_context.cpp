/*
 * Passes drawing calls on to GsContextFFI without keeping any state or handle of its own.
 */
#include "nimbic/gs_context.h"

#include "nimbic/gs_context_ffi.h"

namespace nimbic {

bool GsContext::bindShader(const std::string& name) {
    return GsContextFFI::gsContextBindShader(name);
}

void GsContext::unbindShader() {
    GsContextFFI::gsContextUnbindShader();
}

void GsContext::setViewport(std::uint32_t width, std::uint32_t height) {
    GsContextFFI::gsContextSetViewport(width, height);
}

// The native order differs from this one: rotation goes between the rectangle's size and the
// target size, so the arguments must not be forwarded in declaration order.
void GsContext::drawRect(Offset centre, Size size, Size targetSize, double rotation) {
    GsContextFFI::gsContextDrawRect(centre.x, centre.y, size.width, size.height, rotation, targetSize.width,
                                    targetSize.height);
}

}  // namespace nimbic
