/*
 * Wraps an engine filter and routes its draw back to a virtual method: Attach gives the engine the
 * adapter on_draw_, which calls the filter's Draw. Without an engine filter, both sizes read 0 and
 * texture() is null.
 */
#include "graphics/gs_filter.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_filter.h"
#include "graphics/gs_device.h"
#include "graphics/gs_texture.h"

// Forwards the engine's draw to the filter's virtual Draw.
class GsFilterOnDraw : public GraphicsFilter::DrawCallback {
  public:
    explicit GsFilterOnDraw(GsFilter* filter) : filter_(filter) {}
    void Draw() override { filter_->Draw(); }

  private:
    GsFilter* const filter_;
};

GsFilter::GsFilter(uint32_t width, uint32_t height, GsDevice* device)
    : on_draw_(std::make_unique<GsFilterOnDraw>(this)) {
    GraphicsDevice* engine = GsDevice::EngineDevice(device);
    if (!engine) return;
    engine_filter_.reset(engine->CreateFilter(width, height));
    if (engine_filter_ && engine_filter_->texture())
        texture_ = std::make_unique<GsTexture>(engine_filter_->texture());
}

GsFilter::~GsFilter() {
    // A subclass's part is already destroyed here, so one that overrides Draw has to detach in its
    // own destructor, as GsFilterToolkit does.
    Detach();
    engine_filter_.reset();
}

void GsFilter::Attach() {
    // Of several simultaneous callers, only the one that flips the flag registers the adapter.
    if (attached_.exchange(true)) return;
    if (engine_filter_) engine_filter_->Attach(on_draw_.get());
}

void GsFilter::Detach() {
    if (engine_filter_) engine_filter_->Detach();
    attached_.store(false);
}

uint32_t GsFilter::width() const {
    return engine_filter_ ? engine_filter_->width() : 0;
}

uint32_t GsFilter::height() const {
    return engine_filter_ ? engine_filter_->height() : 0;
}

void GsFilter::Resize(uint32_t width, uint32_t height) {
    if (!engine_filter_) return;
    engine_filter_->Resize(width, height);
    // Replaces the wrapper, so a pointer obtained from texture() must not be kept across Resize.
    texture_ = engine_filter_->texture() ? std::make_unique<GsTexture>(engine_filter_->texture()) : nullptr;
}
