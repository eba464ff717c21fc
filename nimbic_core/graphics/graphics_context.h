#pragma once

#include "graphics/graphics_types.h"

class GraphicsItem;

// The engine's one rendering context (see GraphicsContextImpl for its registries, lock and frame steps).
class GraphicsContext {
  public:
    virtual ~GraphicsContext() = default;
    virtual void InitWinrt() = 0;
    virtual void UninitWinrt() = 0;
    virtual void AddItem(GraphicsItem* item) = 0;
    virtual void RemoveItem(GraphicsItem* item) = 0;
    virtual bool BindShader(const char* name) = 0;
    virtual void UnbindShader() = 0;
    virtual void SetViewPort(unsigned x, unsigned y, unsigned width, unsigned height) = 0;
    virtual void DrawRect(const internal_transform& transform, const internal_vec2& target) = 0;
    // DrawRect of an opaque picture: it replaces what lies under it, which is what blending it would give,
    // without the blending's cost. The blending state is left as it was.
    virtual void DrawOpaqueRect(const internal_transform& transform, const internal_vec2& target) {
        DrawRect(transform, target);
    }
    virtual void DrawVertexArray(GraphicsVertex* vertices, unsigned count, unsigned* indices,
                                 unsigned index_count, const internal_transform& transform,
                                 const internal_vec2& target) = 0;
};
