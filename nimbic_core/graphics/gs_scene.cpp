#include "graphics/gs_scene.h"

#include <algorithm>

#include "graphics/engine_lock.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_scene.h"
#include "graphics/graphics_texture.h"
#include "graphics/gs_device.h"

// Forwards the engine's draw to the scene's virtual Draw.
class GsSceneOnDraw : public GraphicsScene::DrawCallback {
  public:
    explicit GsSceneOnDraw(GsScene* scene) : scene_(scene) {}
    void Draw() override { scene_->Draw(); }
    void DrawOnGround(const std::function<void()>& clear_ground) override {
        scene_->DrawOnGround(clear_ground);
    }

  private:
    GsScene* const scene_;
};

GsScene::GsScene(uint32_t width, uint32_t height, GsDevice* device)
    : items_(std::make_unique<GsItemList>()), on_draw_(std::make_unique<GsSceneOnDraw>(this)) {
    engine_device_ = GsDevice::EngineDevice(device);
    if (engine_device_) engine_scene_.reset(engine_device_->CreateScene(width, height));
}

GsScene::~GsScene() {
    // Unregistered first, so no output step reaches the scene while it goes.
    if (engine_scene_) engine_scene_->Detach();
    engine_scene_.reset();
    std::vector<scoped_refptr<GsItem>> items = items_->Take(this);
    for (auto& item : items)
        item->Detach();
}

void GsScene::Attach() {
    if (attached_.exchange(true)) return;
    if (engine_scene_) engine_scene_->Attach(on_draw_.get());
    for (auto& item : items_->Copy())
        item->Attach();
}

void GsScene::Detach() {
    if (engine_scene_) engine_scene_->Detach();
    attached_.store(false);
    for (auto& item : items_->Copy())
        item->Detach();
}

void GsScene::MarkUsed() {
    if (!engine_scene_) return;
    EngineLock lock(engine_device_);
    if (!engine_scene_->HasRef()) Attach();
    engine_scene_->AddRef();
}

void GsScene::UnmarkUsed() {
    if (!engine_scene_) return;
    EngineLock lock(engine_device_);
    if (engine_scene_->ReleaseRef() == 0) Detach();
}

uint32_t GsScene::width() const {
    return engine_scene_ ? engine_scene_->width() : 0;
}

uint32_t GsScene::height() const {
    return engine_scene_ ? engine_scene_->height() : 0;
}

void GsScene::draw_size(uint32_t* width, uint32_t* height) const {
    const GraphicsTexture* picture = engine_scene_ ? engine_scene_->texture() : nullptr;
    *width = picture ? picture->width() : this->width();
    *height = picture ? picture->height() : this->height();
}

void GsScene::AddItem(GsItem* item) {
    if (!item) return;
    if (attached()) item->Attach();  // before the list lock
    items_->Add(item, this);
}

void GsScene::RemoveItem(GsItem* item) {
    if (!item) return;
    scoped_refptr<GsItem> dropped = items_->Remove(item, this);
    item->Detach();  // after the list lock, also when the item was not listed
}

void GsScene::SortItem() {
    items_->Sort();
}

uint32_t GsScene::item_count() const {
    return items_->size();
}

void GsScene::EnumItems(EnumCallback callback, void* user) const {
    if (!callback) return;
    for (auto& item : items_->Copy()) {
        if (!callback(item.get(), user)) break;
    }
}

void GsScene::DrawOnGround(const std::function<void()>& clear_ground) {
    // One list and one reading of each item's visibility for the decision and the draw: an item hidden or
    // removed meanwhile must not leave the last picture uncleared under a draw that no longer covers it.
    std::vector<scoped_refptr<GsItem>> shown = items_->Copy();
    shown.erase(std::remove_if(shown.begin(), shown.end(), [](const auto& item) { return !item->visible(); }),
                shown.end());
    // The topmost item that covers the picture is drawn by the very call that judges it (its values may
    // change on another thread meanwhile); the items under it are hidden and not drawn.
    size_t first = 0;  // the first item still to draw
    bool covered = false;
    for (size_t i = shown.size(); i > 0 && !covered; --i) {
        covered = shown[i - 1]->DrawInSceneIfCovering(*this);
        if (covered) first = i;
    }
    if (!covered) clear_ground();
    for (size_t i = first; i < shown.size(); ++i)
        shown[i]->DrawInScene(*this);
}

void GsScene::Draw() {
    DrawOnGround([] {});
}

void HoldScene(GsScene* scene) {
    if (!scene) return;
    scene->AddRef();
    scene->MarkUsed();
}

void DropScene(GsScene* scene) {
    if (!scene) return;
    scene->UnmarkUsed();
    scene->Release();
}
