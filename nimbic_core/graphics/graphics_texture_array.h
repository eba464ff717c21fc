#pragma once

class GraphicsTexture;

// Up to four engine textures for texture units 0 to 3 (null slots allowed). Bind and Unbind run inside a
// frame step (GL context current).
class GraphicsTextureArray {
  public:
    explicit GraphicsTextureArray(GraphicsTexture* texture0);
    GraphicsTextureArray(GraphicsTexture* texture0, GraphicsTexture* texture1, GraphicsTexture* texture2,
                         GraphicsTexture* texture3);

    // Binds slot i to unit i for every slot that holds a texture; a slot whose bit is set in exact_units
    // (bit i: slot i) is sampled at its nearest texel (a picture placed texel for pixel on the target).
    void Bind(unsigned exact_units = 0);
    void Unbind();

  private:
    GraphicsTexture* textures_[4] = {};  // borrowed
};
