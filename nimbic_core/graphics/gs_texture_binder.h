#pragma once

#include <memory>

class GraphicsTextureArray;
class GsTexture;

// Binds up to four textures to units 0 to 3 for the lifetime of a scope (inside a frame step). Missing or
// null textures, and textures without engine texture, leave their unit alone.
class GsTextureBinder {
  public:
    // Units whose bit is set in exact_units (bit i: unit i) are sampled at the nearest texel (a picture
    // placed texel for pixel on its target), the others filtered.
    explicit GsTextureBinder(GsTexture* texture0 = nullptr, GsTexture* texture1 = nullptr,
                             GsTexture* texture2 = nullptr, GsTexture* texture3 = nullptr,
                             unsigned exact_units = 0);
    ~GsTextureBinder();

    GsTextureBinder(const GsTextureBinder&) = delete;
    GsTextureBinder& operator=(const GsTextureBinder&) = delete;

  private:
    std::unique_ptr<GraphicsTextureArray> array_;
};
