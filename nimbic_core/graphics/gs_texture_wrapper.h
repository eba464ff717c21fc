#pragma once

#include <atomic>
#include <cstdint>

#include "graphics/graphics_texture.h"
#include "graphics/ref_count_interface.h"

class GraphicsTexture;
class GsTexture;

// The texture handle of the C interface (the object created is RefCountedObject<GsTextureWrapper>): owns a
// GsTexture made from bytes on the default device, or borrows an engine texture (a filter's output).
//
// Threads: created and released on any thread. texture() is read inside frame steps; a borrowing handle
// whose owner goes away is emptied with DropTexture under the engine lock, so a draw never reaches a
// deleted texture.
class GsTextureWrapper : public RefCountInterface {
  public:
    // Format codes 0 RGBA, 1 BGRA, 2 one 8-bit channel, 3 two 8-bit channels; any other leaves the handle
    // without texture. rows: the order of the rows at bytes.
    GsTextureWrapper(const uint8_t* bytes, uint32_t stride, int32_t format, uint32_t width, uint32_t height,
                     GraphicsRowOrder rows = GraphicsRowOrder::TopFirst);
    // Borrows `texture` (none when null).
    explicit GsTextureWrapper(GraphicsTexture* texture);
    ~GsTextureWrapper() override;

    GsTextureWrapper(const GsTextureWrapper&) = delete;
    GsTextureWrapper& operator=(const GsTextureWrapper&) = delete;

    GsTexture* texture() const { return texture_.load(); }
    // Deletes the texture object; the handle has none afterwards. Called with the engine lock held.
    void DropTexture();

  private:
    std::atomic<GsTexture*> texture_{nullptr};  // owned
};
