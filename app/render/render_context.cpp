/*
 * Draws a view's scene first, then lays the editing overlays over it as textured rectangles.
 * drawView() keeps the shader bound for the whole overlay pass, while drawEditingItem() and
 * drawClampLine() bind the texture their rectangles take their colour from; scope objects undo
 * both bindings. The context lives in a thread_local slot that instance() fills and
 * releaseInstance() empties, so its textures stay with the thread that made them.
 */
#include "render/render_context.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "nimbic/gs_context.h"
#include "nimbic/gs_item.h"
#include "nimbic/gs_item_ffi.h"
#include "nimbic/gs_scene.h"
#include "nimbic/gs_view.h"
#include "render/editing_frame.h"

namespace cutloom {
namespace {

using nimbic::GsContext;
using nimbic::GsTexture;
using nimbic::Size;

// A 2 x 2 texture of one colour, bytes in R, G, B, A order, rows 8 bytes apart.
std::optional<GsTexture> solidTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i] = r;
        bytes[i + 1] = g;
        bytes[i + 2] = b;
        bytes[i + 3] = 255;
    }
    return GsTexture::create(bytes, 2, 2, 8);
}

// Drops the fraction, so 639.6 gives 639 where roundedSide() gives 640. Zero, negative and NaN
// sides fail the comparison and give 0, which keeps a negative number out of the unsigned cast.
std::uint32_t truncatedSide(double side) {
    return side > 0 ? static_cast<std::uint32_t>(std::trunc(side)) : 0;
}

std::uint32_t roundedSide(double side) {
    return side > 0 ? static_cast<std::uint32_t>(std::lround(side)) : 0;
}

// The bound program and texture are unbound on every way out of a drawing block.
class BoundShader {
  public:
    // Remembers whether the bind worked: the destructor unbinds only then, and drawView() skips
    // the overlays otherwise.
    BoundShader() : bound_(GsContext::bindShader("rgba")) {}
    ~BoundShader() {
        if (bound_) GsContext::unbindShader();
    }
    BoundShader(const BoundShader&) = delete;
    BoundShader& operator=(const BoundShader&) = delete;
    explicit operator bool() const { return bound_; }

  private:
    bool bound_;
};

class BoundTexture {
  public:
    // Keeps the pointer only when there is a texture and slot 0 took it; a null member leaves the
    // destructor nothing to undo. The texture is borrowed and must outlive this object.
    explicit BoundTexture(const GsTexture* texture)
        : texture_(texture && texture->bindShaderResource(0) ? texture : nullptr) {}
    ~BoundTexture() {
        if (texture_) texture_->unbindShaderResource();
    }
    BoundTexture(const BoundTexture&) = delete;
    BoundTexture& operator=(const BoundTexture&) = delete;

  private:
    const GsTexture* texture_;
};

const GsTexture* pointerTo(const std::optional<GsTexture>& texture) {
    return texture ? &*texture : nullptr;
}

}  // namespace

namespace {
thread_local std::unique_ptr<RenderContext> t_context;
}  // namespace

RenderContext& RenderContext::instance() {
    if (!t_context) t_context.reset(new RenderContext());
    return *t_context;
}

void RenderContext::releaseInstance() {
    t_context.reset();
}

RenderContext::RenderContext()
    : red_(solidTexture(255, 0, 0)), green_(solidTexture(0, 255, 0)), blue_(solidTexture(0, 0, 255)) {}

RenderContext::~RenderContext() = default;

void RenderContext::setRotateIcon(std::optional<GsTexture> icon) {
    rotateIcon_ = std::move(icon);
}

void RenderContext::drawView(nimbic::GsView& view) {
    const std::optional<nimbic::GsScene> scene = view.scene();
    if (!scene) return;
    const Size viewSize = view.size();
    const double scale = view.previewScale();
    const Size sceneSize = scene->size();
    view.drawScene(truncatedSide(sceneSize.width * scale), truncatedSide(sceneSize.height * scale));
    // Set after the scene's own draw, so the overlays that follow use the view's full size and not
    // the scaled scene size.
    GsContext::setViewport(roundedSide(viewSize.width), roundedSide(viewSize.height));
    const BoundShader shader;
    if (!shader) return;
    // Each element owns one reference; the vector releases whatever is left when anything throws.
    std::vector<nimbic::GsItem> items = scene->items();
    for (nimbic::GsItem& item : items) {
        if (nimbic::GsItemFFI::gsItemIsSelected(item.handle())) drawEditingItem(item, viewSize, scale);
        item.destroy();
    }
    // The loop releases the items but does not shrink the vector, so this asks whether the scene
    // had items at all; an empty scene gets no guides.
    if (!items.empty()) drawClampLine(viewSize, view.clampX(), view.clampY());
}

void RenderContext::drawEditingItem(const nimbic::GsItem& item, Size viewSize, double scale) const {
    if (!red_ || !blue_) return;
    const EditingFrame frame = EditingFrame::of(item.pos(), item.size(), item.rotation(), scale);
    // Only selected items come here; the blue frame would be for unselected ones.
    const bool selected = nimbic::GsItemFFI::gsItemIsSelected(item.handle());
    {
        // The inner block ends this binding before the rotate handle binds its icon to the same
        // slot.
        const BoundTexture colour(selected ? pointerTo(red_) : pointerTo(blue_));
        for (const OverlayRect& edge : frame.edges)
            drawRect(edge, viewSize);
        for (const OverlayRect& handle : frame.handles)
            drawRect(handle, viewSize);
    }
    if (!selected) return;
    // Without its icon the handle is still drawn: an untextured (black) square at the same place.
    const BoundTexture icon(pointerTo(rotateIcon_));
    drawRect(frame.rotateHandle, viewSize);
}

void RenderContext::drawClampLine(Size viewSize, double clampX, double clampY) const {
    if (!green_) return;
    const BoundTexture colour(pointerTo(green_));
    // NaN stands for no guide on that axis. A set clampX gives a line as tall as the view, a set
    // clampY one as wide as the view.
    if (!std::isnan(clampX))
        drawRect(OverlayRect{{clampX, 0}, {EditingFrame::kEdgeWidth, viewSize.height}, 0}, viewSize);
    if (!std::isnan(clampY))
        drawRect(OverlayRect{{0, clampY}, {viewSize.width, EditingFrame::kEdgeWidth}, 0}, viewSize);
}

// The rectangle takes its look from the texture bound at the time of the call, so callers bind
// first.
void RenderContext::drawRect(const OverlayRect& rect, Size viewSize) {
    GsContext::drawRect(rect.centre, rect.size, viewSize, rect.rotation);
}

}  // namespace cutloom
