/*
 * Forwards texture calls to the C graphics API through the current thread's function table.
 * Texture handles cross as Address values and become raw pointers for the call. Creation goes the
 * other way and returns the pointer as an integer.
 */
#include "nimbic/gs_texture_ffi.h"

#include "detail/symbol_lists.h"
#include "detail/thread_binding.h"
#include "graphics/gs_c_api.h"

namespace nimbic {

namespace {

constexpr detail::TableId kTable = detail::TableId::GsTexture;
enum class Slot : std::size_t { NIMBIC_GS_TEXTURE_FUNCTIONS(NIMBIC_DETAIL_SLOT) kCount };
static_assert(detail::slotIndex(Slot::kCount) <= detail::kMaxTableSlots);

}  // namespace

std::int64_t GsTextureFFI::createGsTexture(Address bytes, std::uint32_t stride, int format,
                                           std::uint32_t width, std::uint32_t height) {
    // A null result comes out as the 0 that GsTexture::create turns into an empty optional.
    return Address(
               NIMBIC_BOUND(createGsTexture)(bytes.as<const std::uint8_t>(), stride, format, width, height))
        .value();
}

void GsTextureFFI::destroyGsTexture(Address texture) {
    NIMBIC_BOUND(destroyGsTexture)(texture.pointer());
}

bool GsTextureFFI::gsTextureBindShaderResource(Address texture, std::int32_t unit) {
    return NIMBIC_BOUND(gsTextureBindShaderResource)(texture.pointer(), unit);
}

void GsTextureFFI::gsTextureUnbindShaderResource(Address texture) {
    NIMBIC_BOUND(gsTextureUnbindShaderResource)(texture.pointer());
}

}  // namespace nimbic
