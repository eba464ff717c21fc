#pragma once

#include <stdint.h>

// C callback types of the graphics interface.
#ifdef __cplusplus
extern "C" {
#endif

// Presents a view's BGRA picture: the user pointer given to createGsView and the GL texture name of the
// picture, carried in a pointer-sized argument. Runs in the display step with the GL context current and
// the picture bound as the read frame buffer.
typedef void (*GsPresentCallback)(void* user, void* texture);
// The process-wide draw hook: called with a view (the pointer createGsView returned) that carries one
// added reference, which the hook side releases with destroyGsView.
typedef void (*GsDrawFunction)(void* view);
// One NV12 frame of a raw output, synchronously inside gsDeviceOutputFrame on the thread that started
// the output; the planes are valid only during the call. The luma plane has height rows of width bytes,
// stride_y apart; the chroma plane ceil(height/2) rows of ceil(width/2) U,V pairs, stride_uv apart (at an
// odd width stride_uv is width + 1).
typedef void (*GsRawFrameCallback)(const uint8_t* data_y, int32_t stride_y, const uint8_t* data_uv,
                                   int32_t stride_uv, uint32_t width, uint32_t height, int64_t pts);

#ifdef __cplusplus
}
#endif
