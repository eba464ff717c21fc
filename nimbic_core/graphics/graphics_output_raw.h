#pragma once

#include <cstdint>

#include "graphics/graphics_frame.h"
#include "graphics/graphics_output.h"

// Delivers CPU pictures of a scene to an OutputRawCallback.
class GraphicsOutputRaw : public GraphicsOutput {
  public:
    enum OutputRawFormat : int {
        OUTPUT_RAW_FORMAT_RGBA = 1,
        OUTPUT_RAW_FORMAT_BGRA = 2,
        OUTPUT_RAW_FORMAT_I420 = 3,
        OUTPUT_RAW_FORMAT_NV12 = 4,
    };

    // Borrowed by the output; its owner detaches it before destroying it.
    class OutputRawCallback {
      public:
        explicit OutputRawCallback(OutputRawFormat format) : format_(format) {}
        virtual ~OutputRawCallback() = default;
        OutputRawFormat format() const { return format_; }
        virtual void OnOutputRawData(const GraphicsFrame& frame, uint64_t pts);

      private:
        const OutputRawFormat format_;
    };

    virtual bool Init() = 0;
    // direct: deliver on the rendering thread at once instead of through the output's worker.
    virtual void Attach(OutputRawCallback* callback, bool direct) = 0;
    virtual void Detach() = 0;
};

inline void GraphicsOutputRaw::OutputRawCallback::OnOutputRawData(const GraphicsFrame&, uint64_t) {}
