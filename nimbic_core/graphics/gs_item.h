#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "graphics/graphics_item.h"
#include "graphics/gs_types.h"
#include "graphics/ref_count_interface.h"

class GsDevice;
class GsItem;
class GsScene;

// Forwards the engine's tick to the item's virtual TickSource.
class GsItemOnTick : public GraphicsItem::TickCallback {
  public:
    explicit GsItemOnTick(GsItem* item) : item_(item) {}
    void OnTick() override;

  private:
    GsItem* const item_;
};

// One drawable of a scene: geometry (centre position in scene pixels from the scene centre, y downwards;
// size; rotation in radians), stacking value z and editing flags. Reference counted; the object created is
// a RefCountedObject of a subclass (GsItemToolkit draws itself).
//
// Threads: fields are written without locks by the UI thread and read by the rendering thread; each is an
// atomic of its own, so a frame drawn during a batch of changes may mix old and new values (callers
// bracket batches with the device lock). Attach and Detach take the engine lock (through the engine
// item); Detach only for an item attached at some time.
class GsItem : public RefCountInterface {
  public:
    explicit GsItem(GsDevice* device = nullptr);
    GsItem(const gs_vec2& size, GsDevice* device = nullptr);
    GsItem(float width, float height, GsDevice* device = nullptr);
    ~GsItem() override;

    GsItem(const GsItem&) = delete;
    GsItem& operator=(const GsItem&) = delete;

    // Lists the item for the engine's tick step.
    void Attach();
    void Detach();

    virtual void TickSource() {}
    virtual void Draw() {}
    // Draws the item as part of `scene`, into that scene's bound target: an item listed by two scenes is
    // drawn at each one's own size. GsItem's draws nothing.
    virtual void DrawInScene(const GsScene& /*scene*/) {}
    // DrawInScene, only when that draw paints every pixel of `scene`'s picture opaquely; answers whether it
    // drew. Judged and drawn from one reading of the item's values: another thread may change them
    // between two readings, and a draw that no longer covers would leave the last picture showing.
    // GsItem's draws nothing.
    virtual bool DrawInSceneIfCovering(const GsScene& /*scene*/) { return false; }

    // The scene that listed the item last (not counted): set when a scene adds it, cleared when that
    // scene lets it go (removal or the scene's destruction). Informative only: drawing never reads it.
    void SetScene(GsScene* scene) { scene_.store(scene); }
    // Clears the scene pointer when it is `scene`.
    void ClearScene(GsScene* scene) { scene_.compare_exchange_strong(scene, nullptr); }
    GsScene* scene() const { return scene_.load(); }

    gs_vec2 pos() const { return pos_.load(std::memory_order_relaxed); }
    void MoveTo(const gs_vec2& pos) { pos_.store(pos, std::memory_order_relaxed); }
    gs_vec2 size() const { return size_.load(std::memory_order_relaxed); }
    void Resize(const gs_vec2& size) { size_.store(size, std::memory_order_relaxed); }
    float rotation() const { return rotation_.load(std::memory_order_relaxed); }
    void SetRotation(float rotation) { rotation_.store(rotation, std::memory_order_relaxed); }
    int32_t z() const { return z_.load(std::memory_order_relaxed); }
    // A change of a listed item's z advances ZEpoch, so that a list knows its order may be stale.
    void SetZ(int32_t z);
    // Counts the z changes of listed items, process-wide; lists read it under their own lock.
    static uint64_t ZEpoch();
    // Kept by GsItemList under its lock: how many lists hold the item.
    void AddListing() { listings_.fetch_add(1); }
    void DropListing() { listings_.fetch_sub(1); }
    bool visible() const { return visible_.load(std::memory_order_relaxed); }
    // Hiding also clears selected; showing leaves it as it is.
    void SetVisible(bool visible);
    bool hovered() const { return hovered_.load(std::memory_order_relaxed); }
    void SetHovered(bool hovered) { hovered_.store(hovered, std::memory_order_relaxed); }
    bool hoverable() const { return hoverable_.load(std::memory_order_relaxed); }
    void SetHoverable(bool hoverable) { hoverable_.store(hoverable, std::memory_order_relaxed); }
    bool selectable() const { return selectable_.load(std::memory_order_relaxed); }
    void SetSelectable(bool selectable) { selectable_.store(selectable, std::memory_order_relaxed); }
    bool selected() const { return selected_.load(std::memory_order_relaxed); }
    void SetSelected(bool selected) { selected_.store(selected, std::memory_order_relaxed); }

  protected:
    // For a subclass's destructor, so that no tick reaches its half-destroyed part: Detach, after which
    // ~GsItem need not unregister the engine item again (nobody attaches an item being destroyed).
    void DetachForDestruction() {
        Detach();
        detached_for_destruction_ = true;
    }

  private:
    // The tick adapter and the engine item live inside the item (a project makes and drops thousands of
    // items at once); attached_ says whether the engine item carries the adapter.
    GsItemOnTick tick_{this};
    std::optional<GraphicsItem> engine_item_;
    std::atomic<GsScene*> scene_{nullptr};
    std::atomic<bool> attached_{false};
    // Set for good by the first Attach, before the engine item is registered.
    std::atomic<bool> ever_attached_{false};
    bool detached_for_destruction_ = false;  // the destroying thread's alone
    std::atomic<gs_vec2> pos_{gs_vec2{}};
    gs_vec2 creation_size_;
    std::atomic<gs_vec2> size_{gs_vec2{}};
    std::atomic<float> rotation_{0.0f};
    std::atomic<int32_t> z_{0};
    std::atomic<uint32_t> listings_{0};
    std::atomic<bool> visible_{true};
    std::atomic<bool> hoverable_{true};
    std::atomic<bool> hovered_{false};
    std::atomic<bool> selectable_{true};
    std::atomic<bool> selected_{false};
};
