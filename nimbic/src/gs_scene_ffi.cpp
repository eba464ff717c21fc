/*
 * Forwards scene calls to functions of the C graphics API. Address arguments become raw pointers,
 * and NIMBIC_BOUND supplies the function to call by its name. The lookup for this table is set per
 * thread, so NimbicCore::ensureInitialized has to run on a thread before it uses these methods.
 */
#include "nimbic/gs_scene_ffi.h"

#include "detail/symbol_lists.h"
#include "detail/thread_binding.h"
#include "graphics/gs_c_api.h"

namespace nimbic {

namespace {

constexpr detail::TableId kTable = detail::TableId::GsScene;
// kCount stands last, so its value is the number of slots the function list expands to.
enum class Slot : std::size_t { NIMBIC_GS_SCENE_FUNCTIONS(NIMBIC_DETAIL_SLOT) kCount };
// A list that outgrows the fixed table stops the build here.
static_assert(detail::slotIndex(Slot::kCount) <= detail::kMaxTableSlots);

}  // namespace

Address GsSceneFFI::createGsScene(std::uint32_t width, std::uint32_t height) {
    return Address(NIMBIC_BOUND(createGsScene)(width, height));
}

void GsSceneFFI::destroyGsScene(Address scene) {
    NIMBIC_BOUND(destroyGsScene)(scene.pointer());
}

void GsSceneFFI::gsSceneAddItem(Address scene, Address item) {
    NIMBIC_BOUND(gsSceneAddItem)(scene.pointer(), item.pointer());
}

std::uint32_t GsSceneFFI::gsSceneGetItems(Address scene, Address items, std::uint32_t maxCount) {
    return NIMBIC_BOUND(gsSceneGetItems)(scene.pointer(), items.as<void*>(), maxCount);
}

void GsSceneFFI::gsSceneGetSize(Address scene, std::uint32_t* width, std::uint32_t* height) {
    NIMBIC_BOUND(gsSceneGetSize)(scene.pointer(), width, height);
}

std::uint32_t GsSceneFFI::gsSceneItemCount(Address scene) {
    return NIMBIC_BOUND(gsSceneItemCount)(scene.pointer());
}

void GsSceneFFI::gsSceneRemoveItem(Address scene, Address item) {
    NIMBIC_BOUND(gsSceneRemoveItem)(scene.pointer(), item.pointer());
}

void GsSceneFFI::gsSceneSortItem(Address scene) {
    NIMBIC_BOUND(gsSceneSortItem)(scene.pointer());
}

}  // namespace nimbic
