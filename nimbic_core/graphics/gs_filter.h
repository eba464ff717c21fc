#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class GraphicsFilter;
class GsDevice;
class GsFilterOnDraw;
class GsTexture;

// Renders something of its own into a texture of a fixed size during the filter step, while attached.
// Not reference counted. The engine calls the virtual Draw with the filter's texture bound as render
// target, cleared to opaque black, blending on.
class GsFilter {
  public:
    GsFilter(uint32_t width, uint32_t height, GsDevice* device = nullptr);
    // Detaches first (waiting for a running filter step), then deletes the engine filter.
    virtual ~GsFilter();

    GsFilter(const GsFilter&) = delete;
    GsFilter& operator=(const GsFilter&) = delete;

    void Attach();
    void Detach();
    uint32_t width() const;
    uint32_t height() const;
    // The engine records the new size; the texture keeps its own.
    void Resize(uint32_t width, uint32_t height);
    // A borrowing wrapper of the engine filter's texture, owned by the filter.
    GsTexture* texture() const { return texture_.get(); }
    virtual void Draw() {}
    GraphicsFilter* impl() const { return engine_filter_.get(); }

  private:
    std::unique_ptr<GraphicsFilter> engine_filter_;
    // The draw adapter lives as long as the filter; attached_ says whether the engine filter carries it.
    std::unique_ptr<GsFilterOnDraw> on_draw_;
    std::atomic<bool> attached_{false};
    std::unique_ptr<GsTexture> texture_;
};
