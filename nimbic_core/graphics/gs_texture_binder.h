#pragma once

#include <memory>

class GraphicsTextureArray;
class GsTexture;

// Binds up to four textures to units 0 to 3 for the lifetime of a scope (inside a frame step). Missing or
// null textures, and textures without engine texture, leave their unit alone.
class GsTextureBinder {
  public:
    // Every unit is sampled filtered.
    explicit GsTextureBinder(GsTexture* texture0 = nullptr, GsTexture* texture1 = nullptr,
                             GsTexture* texture2 = nullptr, GsTexture* texture3 = nullptr);
    ~GsTextureBinder();

    GsTextureBinder(const GsTextureBinder&) = delete;
    GsTextureBinder& operator=(const GsTextureBinder&) = delete;

  private:
    std::unique_ptr<GraphicsTextureArray> array_;
};
