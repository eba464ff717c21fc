#pragma once

#include <cstdint>

#include "graphics/graphics_format.h"
#include "graphics/graphics_frame.h"
#include "graphics/graphics_texture.h"

class GraphicsTexture;
class GsDevice;

// Owns or borrows one engine texture. Constructors take an optional device and fall back to the default
// device; without one (or with a size of 0, or a format without engine form) there is no engine texture:
// sizes read 0 and nothing draws from it.
//
// Threads: creation, upload and deletion take the engine lock and make the GL context current themselves,
// so any thread may do them. Binding (GsTextureBinder) happens inside a frame step.
class GsTexture {
  public:
    // Public texture format codes; ToInternalFormat maps 0..5 onto engine formats 1..6.
    enum Format : int32_t {
        FORMAT_RGBA = 0,
        FORMAT_BGRA = 1,
        FORMAT_R8 = 2,
        FORMAT_RG8 = 3,
        FORMAT_RGBA16 = 4,
        FORMAT_NV12 = 5,
    };

    // Creates a texture of that format and size and uploads the bytes, rows in that order (a BGRA texture
    // gets no picture).
    GsTexture(const uint8_t* bytes, uint32_t stride, Format format, uint32_t width, uint32_t height,
              GsDevice* device = nullptr, GraphicsRowOrder rows = GraphicsRowOrder::TopFirst);
    GsTexture(Format format, uint32_t width, uint32_t height, GsDevice* device = nullptr);
    GsTexture(GraphicsFrame&& frame, GsDevice* device = nullptr);
    // A texture over a native surface; this platform has none, so the engine answers null.
    GsTexture(void* surface, GsDevice* device);
    // Borrows an engine texture: it stays alive when this object is deleted.
    explicit GsTexture(GraphicsTexture* borrowed);
    virtual ~GsTexture();

    GsTexture(const GsTexture&) = delete;
    GsTexture& operator=(const GsTexture&) = delete;

    static GraphicsFormatInternal ToInternalFormat(int32_t format);

    // Uploads with the texture's own format and size; format, width and height only gate the call.
    void Update(const uint8_t* bytes, uint32_t stride, Format format, uint32_t width, uint32_t height);
    void Update(void* surface);
    uint32_t width() const;
    uint32_t height() const;
    void SetRotation(float rotation);
    float rotation() const;
    void* native_obj() const;
    GraphicsTexture* impl() const { return texture_; }

  private:
    GraphicsTexture* texture_ = nullptr;
    bool owner_ = true;
};
