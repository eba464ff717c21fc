#pragma once

#include <cstdint>

#include "graphics/graphics_output.h"

class GraphicsTexture;

// Hands a GPU texture of the scene to a TextureOutputCallback.
class GraphicsOutputTexture : public GraphicsOutput {
  public:
    enum OutputTextureFormat : int {
        OUTPUT_TEXTURE_FORMAT_RGBA = 1,
    };

    // Borrowed by the output; its owner detaches it before destroying it.
    class TextureOutputCallback {
      public:
        explicit TextureOutputCallback(OutputTextureFormat format = OUTPUT_TEXTURE_FORMAT_RGBA)
            : format_(format) {}
        virtual ~TextureOutputCallback() = default;
        OutputTextureFormat format() const { return format_; }
        virtual void OnOutputTexture(GraphicsTexture*, uint64_t) {}

      private:
        const OutputTextureFormat format_;
    };

    virtual bool Init() = 0;
    virtual void Attach(TextureOutputCallback* callback) = 0;
    virtual void Detach() = 0;
};
