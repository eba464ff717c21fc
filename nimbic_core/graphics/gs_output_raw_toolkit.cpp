/*
 * Delivers NV12 frames to a C callback by overriding OnFrame; Start stores the callback and
 * selects direct mode before the base class attaches, so the first delivery already finds both.
 */
#include "graphics/gs_output_raw_toolkit.h"

GsOutputRawToolkit::GsOutputRawToolkit(GsScene* scene, uint32_t width, uint32_t height)
    : GsOutputRaw(scene, width, height, GS_FORMAT_NV12) {}

// Stopped first, so no delivery calls OnFrame of a half-destroyed output.
GsOutputRawToolkit::~GsOutputRawToolkit() {
    Stop();
}

bool GsOutputRawToolkit::Start(GsRawFrameCallback callback) {
    callback_.store(callback);
    SetDirect(true);
    return GsOutputRaw::Start();
}

void GsOutputRawToolkit::OnFrame(const GsFrame& frame) {
    // Loaded once, so the null check and the call use the same pointer even if Start replaces it
    // meanwhile.
    GsRawFrameCallback callback = callback_.load();
    if (!callback) return;
    callback(frame.planes[0], frame.strides[0], frame.planes[1], frame.strides[1], frame.width, frame.height,
             frame.pts);
}
