#pragma once

#include <cstdint>

#include "graphics/graphics_frame.h"

// The order of the rows handed to a picture upload: the picture's top row first (as pictures are kept in
// memory), or its bottom row first (the order GL keeps a texture in, uploaded as it stands).
enum class GraphicsRowOrder { TopFirst, BottomFirst };

// A GPU texture: a picture that items sample, or the render target of scenes, filters, views and outputs.
class GraphicsTexture {
  public:
    virtual ~GraphicsTexture() = default;
    virtual bool BindShaderResource(int unit) = 0;
    // Binds for a draw that lands each texel on exactly one target pixel (same size, on the pixel grid,
    // unrotated): such a draw samples nearest, which gives the same picture as filtering and costs a
    // software rasterizer a fraction of it. The next ReleaseShaderResource ends it.
    virtual bool BindShaderResourceExact(int unit) { return BindShaderResource(unit); }
    virtual void ReleaseShaderResource() = 0;
    virtual bool BindRenderTarget() = 0;
    virtual void ReleaseRenderTarget() = 0;
    virtual bool BindReadFrameBuffer() = 0;
    virtual void ReleaseReadFrameBuffer() = 0;
    virtual void Update(GraphicsFrame&& frame) = 0;
    virtual void Update(const uint8_t* bytes, unsigned stride) = 0;
    virtual void Update(const uint8_t* bytes, unsigned stride, GraphicsRowOrder rows) = 0;
    virtual void Update(void* iosurface) = 0;
    virtual unsigned width() const = 0;
    virtual unsigned height() const = 0;
    virtual void SetRotation(float rotation) = 0;
    virtual float rotation() const = 0;
    virtual void* native_obj() = 0;
    // A number that names the picture the texture holds: unique among textures, new at every upload; 0 for
    // textures whose content is not known that way (render targets).
    virtual uint64_t content_serial() const { return 0; }
};
