/*
 * Declares drawing calls that need no context object: each picks up the default device when it is
 * called, so a sequence such as bind, draw, unbind must not straddle that device's destruction.
 */
#pragma once

#include <cstdint>
#include <string>

#include "graphics/graphics_context.h"
#include "graphics/gs_types.h"

class GsTexture;

// GsContext over the default device, one call at a time (same rules: inside a frame step only).
class GsContextDefault {
  public:
    // False for a null name too.
    static bool BindShader(const char* name);
    static void UnbindShader();
    static void SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    static void DrawRect(const gs_transform& transform, const gs_vec2& target);
    static void DrawOpaqueRect(const gs_transform& transform, const gs_vec2& target);
    // False, with pair not written, when a texture is null or has no engine texture.
    static bool PairPlanes(GsTexture* first, GsTexture* second, GraphicsPlanePair& pair);
    static bool PairPlanes(GraphicsTexture* first, GraphicsTexture* second, GraphicsPlanePair& pair);
    static bool DrawI420OnProcessor(GraphicsTexture* const planes[3], const std::string& key,
                                    const GraphicsContext::I420Draw& draw);
    static void DrawVertexArray(GsVertex* vertices, uint32_t count, uint32_t* indices, uint32_t index_count,
                                const gs_transform& transform, const gs_vec2& target);
};
