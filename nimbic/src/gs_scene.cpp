/*
 * Owns one native scene through its handle, with 0 for none, and passes item changes on to the
 * core. It keeps no item list of its own: items() asks the core each time and returns new owning
 * wrappers.
 */
#include "nimbic/gs_scene.h"

#include <utility>

#include "detail/guarded_call.h"
#include "nimbic/gs_item.h"
#include "nimbic/gs_scene_ffi.h"

namespace nimbic {

GsScene GsScene::create(std::uint32_t width, std::uint32_t height) {
    return GsScene(GsSceneFFI::createGsScene(width, height).value());
}

GsScene::GsScene(GsScene&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

GsScene& GsScene::operator=(GsScene&& other) noexcept {
    if (this != &other) {
        detail::guardedCall("GsScene release", [this] { destroy(); });
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

GsScene::~GsScene() {
    detail::guardedCall("GsScene release", [this] { destroy(); });
}

Size GsScene::size() const {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    GsSceneFFI::gsSceneGetSize(handle_, &width, &height);
    // The casts are required, since brace initialisation rejects an implicit integer to double
    // conversion; each 32-bit value fits exactly.
    return {static_cast<double>(width), static_cast<double>(height)};
}

void GsScene::addItem(const GsItem& item) const {
    GsSceneFFI::gsSceneAddItem(handle_, item.handle());
}

void GsScene::removeItem(const GsItem& item) const {
    GsSceneFFI::gsSceneRemoveItem(handle_, item.handle());
}

void GsScene::sortItem() const {
    GsSceneFFI::gsSceneSortItem(handle_);
}

std::vector<GsItem> GsScene::items() const {
    std::vector<GsItem> list;
    if (handle_ == 0) return list;
    const std::uint32_t count = GsSceneFFI::gsSceneItemCount(handle_);
    std::vector<void*> block(count);
    // The count is passed as the block's capacity, and the result is how many entries were filled.
    // With count 3 and written 2, two items are returned and the third entry is ignored.
    const std::uint32_t written = GsSceneFFI::gsSceneGetItems(handle_, block.data(), count);
    list.reserve(written);
    // Every written address carries a reference: wrap them all before anything can throw.
    for (std::uint32_t i = 0; i < written && i < count; ++i)
        list.emplace_back(Address(block[i]).value());
    return list;
}

void GsScene::destroy() {
    if (handle_ == 0) return;
    GsSceneFFI::destroyGsScene(handle_);
    handle_ = 0;
}

}  // namespace nimbic
