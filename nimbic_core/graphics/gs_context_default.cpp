/*
 * Offers the drawing calls as static functions, each of which builds a temporary GsContext over
 * the default device of that moment and forwards to it. The temporary holds only a pointer, so
 * making one per call needs no allocation. What has to last from one call to the next, such as the
 * shader bound before a DrawRect, is left to the engine context.
 */
#include "graphics/gs_context_default.h"

#include "graphics/gs_context.h"
#include "graphics/gs_device.h"

bool GsContextDefault::BindShader(const char* name) {
    // DefaultDevice() may be null; GsContext accepts that, and BindShader then answers false.
    return GsContext(GsDevice::DefaultDevice()).BindShader(name);
}

void GsContextDefault::UnbindShader() {
    GsContext(GsDevice::DefaultDevice()).UnbindShader();
}

void GsContextDefault::SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    GsContext(GsDevice::DefaultDevice()).SetViewport(x, y, width, height);
}

void GsContextDefault::DrawRect(const gs_transform& transform, const gs_vec2& target) {
    GsContext(GsDevice::DefaultDevice()).DrawRect(transform, target);
}

void GsContextDefault::DrawOpaqueRect(const gs_transform& transform, const gs_vec2& target) {
    GsContext(GsDevice::DefaultDevice()).DrawOpaqueRect(transform, target);
}

bool GsContextDefault::PairPlanes(GsTexture* first, GsTexture* second, GraphicsPlanePair& pair) {
    // The argument types choose the overload: GsContext unwraps GsTexture pointers, while engine
    // textures go on directly.
    return GsContext(GsDevice::DefaultDevice()).PairPlanes(first, second, pair);
}

bool GsContextDefault::PairPlanes(GraphicsTexture* first, GraphicsTexture* second, GraphicsPlanePair& pair) {
    return GsContext(GsDevice::DefaultDevice()).PairPlanes(first, second, pair);
}

bool GsContextDefault::DrawI420OnProcessor(GraphicsTexture* const planes[3], const std::string& key,
                                           const GraphicsContext::I420Draw& draw) {
    return GsContext(GsDevice::DefaultDevice()).DrawI420OnProcessor(planes, key, draw);
}

void GsContextDefault::DrawVertexArray(GsVertex* vertices, uint32_t count, uint32_t* indices,
                                       uint32_t index_count, const gs_transform& transform,
                                       const gs_vec2& target) {
    GsContext(GsDevice::DefaultDevice())
        .DrawVertexArray(vertices, count, indices, index_count, transform, target);
}
