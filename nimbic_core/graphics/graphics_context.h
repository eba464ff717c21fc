#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
    // Draws an I420 picture (`planes`: Y of the bound target's size, U and V of half of it) placed texel for
    // pixel over the whole bound target on the processor, instead of through `draw`, when this engine has
    // found that it gives the very bytes `draw` gives for `key` (it draws a test picture both ways once per
    // key: `key` names everything that places the texels on the pixels, such as the program, the sizes, the
    // item's placement and record). `draw(planes)` draws the slice program with those three planes into the
    // bound target as the item draws it, answering whether it drew. Inside a frame step, with no program
    // bound; it leaves the render target, viewport and blending as they were. False when it drew nothing:
    // the caller draws.
    using I420Draw = std::function<bool(GraphicsTexture* const planes[3])>;
    virtual bool DrawI420OnProcessor(GraphicsTexture* const /*planes*/[3], const std::string& /*key*/,
                                     const I420Draw& /*draw*/) {
        return false;
    }
    virtual void DrawVertexArray(GraphicsVertex* vertices, unsigned count, unsigned* indices,
                                 unsigned index_count, const internal_transform& transform,
                                 const internal_vec2& target) = 0;
};
