/*
 * Fits a scene into a view and draws it with an editing overlay. SetScene and Resize recompute the
 * preview scale through ResizePreview; DefaultDraw later reads that scale, draws the scene's
 * picture centred, outlines the hovered and selected items over it and puts the guide lines on
 * top. Item geometry is in scene units and is multiplied by the scale, while line widths, handles
 * and guides are in view pixels. The scene lock is taken again in nested calls, so it has to be
 * recursive.
 */
#include "graphics/gs_view_impl.h"

#include <cmath>
#include <limits>

#include "graphics/engine_lock.h"
#include "graphics/graphics_context.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_scene.h"
#include "graphics/graphics_texture.h"
#include "graphics/gs_context_default.h"
#include "graphics/gs_device.h"
#include "graphics/gs_item.h"
#include "graphics/gs_scene.h"
#include "graphics/scoped_refptr.h"

namespace {

// A 2 x 2 picture of one opaque colour, as an engine texture.
GraphicsTexture* SolidTexture(GraphicsDevice* device, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t pixel[4] = {r, g, b, 255};
    uint8_t bytes[16];
    // Byte i takes channel i % 4, so the 16 bytes hold four equal pixels.
    for (int i = 0; i < 16; ++i)
        bytes[i] = pixel[i % 4];
    const uint8_t* planes[1] = {bytes};
    // One row is 2 pixels of 4 bytes.
    const uint32_t strides[1] = {8};
    return device->CreateTexture(GraphicsFrame(planes, strides, GRAPHICS_FORMAT_RGBA, 2, 2));
}

}  // namespace

GsViewImpl::GsViewImpl(const GsWindowInfo& info, uint32_t width, uint32_t height, GsDevice* device)
    : GsView(info, width, height, device),
      clamp_x_(std::numeric_limits<float>::quiet_NaN()),
      clamp_y_(std::numeric_limits<float>::quiet_NaN()) {
    // Without an engine device the three textures stay null, which is why the drawing code tests
    // them before use.
    if (GraphicsDevice* engine = GsDevice::EngineDevice(device)) {
        hover_texture_.reset(SolidTexture(engine, 0, 0, 255));
        select_texture_.reset(SolidTexture(engine, 255, 0, 0));
        guide_texture_.reset(SolidTexture(engine, 0, 255, 0));
    }
}

// Detached before the textures go, so no draw runs on a half-destroyed view.
GsViewImpl::~GsViewImpl() {
    Detach();
}

void GsViewImpl::SetScene(GsScene* scene) {
    // Taken before GsView::SetScene takes the scene lock, and kept until the new fit is stored.
    EngineLock lock(engine_device());
    GsView::SetScene(scene);
    ResizePreview();
}

void GsViewImpl::Resize(uint32_t width, uint32_t height) {
    EngineLock lock(engine_device());
    GsView::Resize(width, height);
    ResizePreview();
}

// Holds its own reference to the scene, so the sizes are read from a live object even if the
// view's scene is replaced meanwhile.
void GsViewImpl::ResizePreview() {
    const scoped_refptr<GsScene> scene = scene_ptr();
    if (!impl() || !scene) {
        preview_scale_.store(0.0f);
        preview_offset_.store(gs_vec2{});
        return;
    }
    const float vw = static_cast<float>(width());
    const float vh = static_cast<float>(height());
    const float sw = static_cast<float>(scene->width());
    const float sh = static_cast<float>(scene->height());
    // A zero side would divide by zero below. Scale 0 stands for no fit; the offset keeps its last
    // value.
    if (vw == 0.0f || vh == 0.0f || sw == 0.0f || sh == 0.0f) {
        preview_scale_.store(0.0f);
        return;
    }
    const float padding = padding_.load();
    // Ties go to the width branch; the padding comes off the limiting side only.
    if (sw / sh >= vw / vh) {
        // An 800 x 600 view with a 1920 x 1080 scene and padding 10 comes here, as 1.78 >= 1.33:
        // 790 / 1920 gives about 0.411, and the picture is 790 pixels wide.
        preview_scale_.store((vw - padding) / sw);
    } else {
        // In the same view a 1080 x 1920 scene is limited by height: 590 / 1920 gives about 0.307.
        preview_scale_.store((vh - padding) / sh);
    }
    // The view's top left corner measured from its centre, -400, -300 for 800 x 600; the scene's
    // size and the scale play no part in it.
    preview_offset_.store(gs_vec2{vw * -0.5f, vh * -0.5f});
}

void GsViewImpl::DrawSceneTexture(uint32_t width, uint32_t height) {
    if (!impl()) return;
    // Keeps the scene from being swapped while its texture is in use. DefaultDraw already holds
    // this lock when it calls here.
    NBMutexLocker lock(scene_mutex());
    const scoped_refptr<GsScene> scene = scene_ptr();
    GraphicsScene* engine_scene = scene ? scene->impl() : nullptr;
    // The scene's next draw composes at this size when no output reads it; this one shows the picture
    // as it was drawn, stretched to the rectangle.
    if (engine_scene) engine_scene->RequestShownSize(width, height);
    GraphicsTexture* texture = engine_scene ? engine_scene->texture() : nullptr;
    GraphicsDevice* device = GsDevice::EngineDevice(nullptr);
    GraphicsContext* context = device ? device->gs_context() : nullptr;
    if (!texture || !context) return;
    uint32_t vw = 0;
    uint32_t vh = 0;
    target_size(&vw, &vh);
    const gs_vec2 target{static_cast<float>(vw), static_cast<float>(vh)};
    GsContextDefault::SetViewport(0, 0, vw, vh);
    if (!GsContextDefault::BindShader("rgba")) return;
    // Centred, the picture lands on the pixel grid when the margins are whole pixels.
    const bool exact = texture->width() == width && texture->height() == height && width <= vw &&
                       height <= vh && (vw - width) % 2 == 0 && (vh - height) % 2 == 0;
    // In an 800 pixel wide target a 790 pixel picture leaves 5 on each side and can be read texel
    // for texel; 791 would leave 4.5, so it takes the ordinary binding.
    if (exact ? texture->BindShaderResourceExact(0) : texture->BindShaderResource(0)) {
        const gs_transform quad(gs_vec2{static_cast<float>(width), static_cast<float>(height)});
        if (engine_scene->picture_opaque()) {
            context->DrawOpaqueRect(quad, target);
        } else {
            context->DrawRect(quad, target);
        }
    }
    GsContextDefault::UnbindShader();
    texture->ReleaseShaderResource();
}

void GsViewImpl::DrawEditingItem(GsItem* item) {
    if (!impl() || !item) return;
    const gs_vec2 p = item->pos();
    const gs_vec2 size = item->size();
    const float r = item->rotation();
    const bool selected = item->selected();
    const float k = preview_scale();
    const float w = size.x;
    const float h = size.y;
    // Corners in scene units around the item's centre: a 100 x 50 item has its top left at -50,
    // -25. The item's position is added only when drawing.
    gs_vec2 tl{-w / 2, -h / 2};
    gs_vec2 tr{w / 2, -h / 2};
    gs_vec2 bl{-w / 2, h / 2};
    gs_vec2 br{w / 2, h / 2};
    uint32_t vw = 0;
    uint32_t vh = 0;
    target_size(&vw, &vh);
    const gs_vec2 target{static_cast<float>(vw), static_cast<float>(vh)};
    GsContextDefault::SetViewport(0, 0, vw, vh);
    if (!GsContextDefault::BindShader("rgba")) return;
    // Below this angle the corners are already right. Otherwise each turns about the item's
    // centre; with y growing downwards a positive angle turns clockwise, and a quarter turn takes
    // -50, -25 to 25, -50.
    if (std::fabs(r) > 0.000001f) {
        const float c = std::cos(r);
        const float s = std::sin(r);
        for (gs_vec2* corner : {&tl, &tr, &bl, &br})
            *corner = gs_vec2{corner->x * c - corner->y * s, corner->x * s + corner->y * c};
    }
    GraphicsTexture* texture = selected ? select_texture_.get() : hover_texture_.get();
    if (texture) texture->BindShaderResource(0);
    // Lengths are scaled to view pixels but the thickness stays 2 at any zoom. The extra 2 lets
    // the lines overlap at the corners: a height of 50 at scale 0.5 gives a line of 27.
    const gs_vec2 vertical{2.0f, h * k + 2.0f};
    const gs_vec2 horizontal{w * k + 2.0f, 2.0f};
    auto mid = [](const gs_vec2& a, const gs_vec2& b) { return gs_vec2{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    auto line = [&](const gs_vec2& a, const gs_vec2& b, const gs_vec2& line_size) {
        // The midpoint is in scene units and is scaled here; line_size is in view pixels already
        // and must not be scaled again.
        GsContextDefault::DrawRect(gs_transform((mid(a, b) + p) * k, line_size, r), target);
    };
    line(tl, bl, vertical);
    line(tl, tr, horizontal);
    line(tr, br, vertical);
    line(bl, br, horizontal);
    if (selected) {
        // Handles stay 8 pixels at any zoom, one on each corner and one in the middle of each
        // edge.
        const gs_vec2 handle{8.0f, 8.0f};
        for (const gs_vec2& corner : {tl, tr, bl, br})
            GsContextDefault::DrawRect(gs_transform((corner + p) * k, handle, r), target);
        for (const gs_vec2& edge : {mid(tl, bl), mid(tl, tr), mid(tr, br), mid(bl, br)})
            GsContextDefault::DrawRect(gs_transform((edge + p) * k, handle, r), target);
    }
    if (texture) texture->ReleaseShaderResource();
    GsContextDefault::UnbindShader();
}

void GsViewImpl::DefaultDraw() {
    // Held for the whole drawing, so picture and overlay belong to the same scene.
    NBMutexLocker lock(scene_mutex());
    const scoped_refptr<GsScene> scene = scene_ptr();
    if (!scene) return;
    uint32_t vw = 0;
    uint32_t vh = 0;
    target_size(&vw, &vh);
    const uint32_t sw = scene->width();
    const uint32_t sh = scene->height();
    if (vw == 0 || vh == 0 || sw == 0 || sh == 0) return;
    const float k = preview_scale();
    // Rounded to the nearest pixel: 1920 x 1080 at a fit of 790 / 1920 gives 790 x 444.
    DrawSceneTexture(static_cast<uint32_t>(std::lround(static_cast<float>(sw) * k)),
                     static_cast<uint32_t>(std::lround(static_cast<float>(sh) * k)));
    // The lambda captures nothing, so the view travels through the user argument.
    scene->EnumItems(
        [](GsItem* item, void* user) {
            if (item->visible() && (item->hovered() || item->selected()))
                static_cast<GsViewImpl*>(user)->DrawEditingItem(item);
            return true;
        },
        this);
    if (!GsContextDefault::BindShader("rgba")) return;
    if (guide_texture_) guide_texture_->BindShaderResource(0);
    const gs_vec2 target{static_cast<float>(vw), static_cast<float>(vh)};
    // Each guide is read once into a local. Otherwise another thread could store NaN between the
    // test and the draw.
    const float cx = clamp_x();
    const float cy = clamp_y();
    if (!std::isnan(cx)) GsContextDefault::DrawRect(gs_transform({cx, 0.0f}, {2.0f, target.y}), target);
    if (!std::isnan(cy)) GsContextDefault::DrawRect(gs_transform({0.0f, cy}, {target.x, 2.0f}), target);
    if (guide_texture_) guide_texture_->ReleaseShaderResource();
    GsContextDefault::UnbindShader();
}

// A subclass that overrides this gets the default picture only by calling DefaultDraw itself.
void GsViewImpl::Draw() {
    DefaultDraw();
}
