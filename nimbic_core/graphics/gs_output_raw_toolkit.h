#pragma once

#include <atomic>
#include <cstdint>

#include "graphics/gs_callbacks.h"
#include "graphics/gs_output_raw.h"

// The raw output handed out by the C interface: NV12 on the default device, delivered in direct mode to a
// C callback synchronously inside the output step, on the thread that runs it.
class GsOutputRawToolkit : public GsOutputRaw {
  public:
    GsOutputRawToolkit(GsScene* scene, uint32_t width, uint32_t height);
    ~GsOutputRawToolkit() override;

    // Stores the callback, switches to direct delivery and starts; the callback stays stored after Stop.
    bool Start(GsRawFrameCallback callback);
    void OnFrame(const GsFrame& frame) override;

  private:
    using GsOutputRaw::Start;
    std::atomic<GsRawFrameCallback> callback_{nullptr};
};
