/*
 * Turns public drawing calls into calls on the engine context. Each method looks the context up
 * afresh through the device and forwards only when there is one; those that answer a bool also
 * check their pointer arguments and answer false if one is missing. The object keeps nothing but
 * the device pointer, so a bound shader or a viewport belongs to the engine side.
 */
#include "graphics/gs_context.h"

#include "graphics/graphics_context.h"
#include "graphics/graphics_device.h"
#include "graphics/gs_device.h"
#include "graphics/gs_texture.h"

// Either link may be missing, the device or its engine device; both cases give null, which callers
// treat as nothing to draw on.
GraphicsContext* GsContext::context() const {
    GraphicsDevice* engine = device_ ? device_->impl() : nullptr;
    return engine ? engine->gs_context() : nullptr;
}

bool GsContext::BindShader(const char* name) {
    GraphicsContext* c = context();
    return c && name ? c->BindShader(name) : false;
}

void GsContext::UnbindShader() {
    if (GraphicsContext* c = context()) c->UnbindShader();
}

void GsContext::SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    if (GraphicsContext* c = context()) c->SetViewPort(x, y, width, height);
}

void GsContext::DrawRect(const gs_transform& transform, const gs_vec2& target) {
    if (GraphicsContext* c = context()) c->DrawRect(transform, target);
}

void GsContext::DrawOpaqueRect(const gs_transform& transform, const gs_vec2& target) {
    if (GraphicsContext* c = context()) c->DrawOpaqueRect(transform, target);
}

bool GsContext::PairPlanes(GsTexture* first, GsTexture* second, GraphicsPlanePair& pair) {
    GraphicsContext* c = context();
    // A null wrapper and a wrapper whose impl() is null end alike: the engine is not called and
    // pair is not written.
    GraphicsTexture* a = first ? first->impl() : nullptr;
    GraphicsTexture* b = second ? second->impl() : nullptr;
    return c && a && b && c->PairPlanes(a, b, pair);
}

bool GsContext::PairPlanes(GraphicsTexture* first, GraphicsTexture* second, GraphicsPlanePair& pair) {
    GraphicsContext* c = context();
    return c && first && second && c->PairPlanes(first, second, pair);
}

bool GsContext::DrawI420OnProcessor(GraphicsTexture* const planes[3], const std::string& key,
                                    const GraphicsContext::I420Draw& draw) {
    GraphicsContext* c = context();
    // The three entries are checked but not the array itself: despite the [3], planes is a plain
    // pointer and must not be null.
    return c && planes[0] && planes[1] && planes[2] && c->DrawI420OnProcessor(planes, key, draw);
}

void GsContext::DrawVertexArray(GsVertex* vertices, uint32_t count, uint32_t* indices, uint32_t index_count,
                                const gs_transform& transform, const gs_vec2& target) {
    if (GraphicsContext* c = context())
        c->DrawVertexArray(vertices, count, indices, index_count, transform, target);
}
