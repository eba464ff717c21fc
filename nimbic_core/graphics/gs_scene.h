#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "graphics/gs_item_list.h"
#include "graphics/ref_count_interface.h"

class GraphicsDevice;
class GraphicsScene;
class GsDevice;
class GsItem;
class GsSceneOnDraw;

// What gets composited: an ordered list of items that the engine renders into the scene's own texture
// whenever a view or output uses the scene. Reference counted (the object created is
// RefCountedObject<GsScene>); the scene holds one reference to each of its items.
//
// Lock order: the engine lock, then the list lock. Items are attached before the list lock is taken and
// detached after it is released (attaching and detaching take the engine lock).
class GsScene : public RefCountInterface {
  public:
    using EnumCallback = bool (*)(GsItem* item, void* user);

    GsScene(uint32_t width, uint32_t height, GsDevice* device = nullptr);
    // Detaches every item in list order, then releases them.
    ~GsScene() override;

    GsScene(const GsScene&) = delete;
    GsScene& operator=(const GsScene&) = delete;

    GraphicsScene* impl() const { return engine_scene_.get(); }
    // Registers the scene for the output step and attaches its items.
    void Attach();
    void Detach();
    // A view or output starts using the scene: attached when nobody used it, then marked used (drawn by
    // the output step). UnmarkUsed detaches it when nobody uses it any more. The count and the attachment
    // change together under the engine lock, so users on different threads (a view on the UI thread, an
    // output on the export thread) never leave a scene counted as used but unregistered.
    void MarkUsed();
    void UnmarkUsed();
    uint32_t width() const;
    uint32_t height() const;
    // The pixel size of the picture being drawn: the scene's size, or less while only views show the
    // scene. Items keep placing themselves in scene pixels and only fit the viewport to this.
    void draw_size(uint32_t* width, uint32_t* height) const;
    void AddItem(GsItem* item);
    void RemoveItem(GsItem* item);
    void OrderItem() { SortItem(); }
    void SortItem();
    uint32_t item_count() const;
    // Calls back for each item of a copy of the list, in order, until the callback answers false.
    void EnumItems(EnumCallback callback, void* user) const;
    // Draws the visible items in list order in this scene's pixels, into the picture of draw_size (called
    // by the engine while it renders the scene).
    virtual void Draw();
    // Draw, after `clear_ground` unless a visible item's draw paints every pixel of the picture opaquely
    // (the items under the topmost such item are then left out).
    void DrawOnGround(const std::function<void()>& clear_ground);

  private:
    bool attached() const { return attached_.load(); }

    GraphicsDevice* engine_device_ = nullptr;  // borrowed; its lock guards the use count's changes
    std::unique_ptr<GraphicsScene> engine_scene_;
    std::unique_ptr<GsItemList> items_;
    // The draw adapter lives as long as the scene; attached_ says whether the engine scene carries it.
    std::unique_ptr<GsSceneOnDraw> on_draw_;
    std::atomic<bool> attached_{false};
};

// How a view or output holds the scene it shows: a reference, then a use (MarkUsed); DropScene gives
// them back in reverse order. Both do nothing for null.
void HoldScene(GsScene* scene);
void DropScene(GsScene* scene);
