#pragma once

#include <cstdint>
#include <memory>

#include "graphics/graphics_texture.h"
#include "graphics/graphics_types.h"

class GraphicsItem;

// The name suffix of a program's variant that takes two of its planes paired (GraphicsPlanePair).
inline constexpr const char kPairedProgramSuffix[] = "_paired";

// Two one-byte planes of one size interleaved into one two-byte texture (R the first, G the second), and
// the pictures it was made from (their content serials).
struct GraphicsPlanePair {
    std::unique_ptr<GraphicsTexture> texture;
    uint64_t first = 0;
    uint64_t second = 0;
};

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
    // Makes `pair` hold the two one-byte planes `first` and `second` (same size) side by side, unless it
    // holds these pictures already; inside a frame step, with no program bound, and it leaves the render
    // target, viewport and blending as they were. False when it cannot (pair unchanged or emptied).
    virtual bool PairPlanes(GraphicsTexture* /*first*/, GraphicsTexture* /*second*/,
                            GraphicsPlanePair& /*pair*/) {
        return false;
    }
    virtual void DrawVertexArray(GraphicsVertex* vertices, unsigned count, unsigned* indices,
                                 unsigned index_count, const internal_transform& transform,
                                 const internal_vec2& target) = 0;
};
