#pragma once

#include <memory>

#include "aframe_ctx.h"
#include "framedeck_api.h"

namespace ff {

// One source's way into an AudioMixer window (AudioMixer::getBuffer).
class FRAMEDECK_API PcmWriterBase {
  public:
    virtual ~PcmWriterBase() = default;
    // Mixes the frame's samples into the current window with `volume` (128 = unchanged); samples that do
    // not fit are kept for the next window. False when nothing could be mixed.
    virtual bool write(std::shared_ptr<AFrameCtx> frame, int volume) = 0;
};

}  // namespace ff
