#pragma once

#include <cstdint>
#include <string>

#include "graphics/graphics_context.h"
#include "graphics/gs_types.h"

class GsDevice;
class GsTexture;

// Immediate drawing on the engine context of a device: named programs, viewport, textured quads. Takes no
// lock and makes nothing current: meant for drawing inside a frame step, on the thread that runs it, into
// the render target bound at that moment. Without device, engine device or context nothing happens.
class GsContext {
  public:
    explicit GsContext(GsDevice* device) : device_(device) {}

    bool BindShader(const char* name);
    void UnbindShader();
    void SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    void DrawRect(const gs_transform& transform, const gs_vec2& target);
    // DrawRect of a program known to write alpha 1 with its own colour wherever it draws: blending it would
    // give the same pixels, so it is drawn without (the blending state is left as it was).
    void DrawOpaqueRect(const gs_transform& transform, const gs_vec2& target);
    // GraphicsContext::PairPlanes of the two textures' engine textures.
    bool PairPlanes(GsTexture* first, GsTexture* second, GraphicsPlanePair& pair);
    // The same for engine textures.
    bool PairPlanes(GraphicsTexture* first, GraphicsTexture* second, GraphicsPlanePair& pair);
    // GraphicsContext::DrawI420OnProcessor.
    bool DrawI420OnProcessor(GraphicsTexture* const planes[3], const std::string& key,
                             const GraphicsContext::I420Draw& draw);
    // The engine does not draw vertex arrays; it logs that they are unimplemented.
    void DrawVertexArray(GsVertex* vertices, uint32_t count, uint32_t* indices, uint32_t index_count,
                         const gs_transform& transform, const gs_vec2& target);

  private:
    GraphicsContext* context() const;

    GsDevice* const device_;  // not owned
};
