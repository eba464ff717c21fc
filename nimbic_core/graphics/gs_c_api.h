#pragma once

// The exported C interface of the media core's graphics families. Handles are opaque addresses.
//
// References: every create function of a counted kind (view, scene, item, texture, constant buffer)
// answers one reference owned by the caller; gsViewGetScene, gsSceneGetItems (one per item written) and
// gsFilterGetOutputTexture hand over one new reference; every destroy of a counted kind drops one. Objects
// hold references of their own (a view its scene, a scene its items, an item its textures and constant
// buffer, a filter its item and output texture, an output its scene). The draw hook receives each view
// with one added reference that the hook side drops with destroyGsView. Filters and outputs are plain
// objects deleted by their destroy function. A null handle makes any call do nothing and answer 0, false or
// null; a dead handle is a caller error.
//
// Threads: create, destroy, set and get functions and gsViewSetDrawFunction may run on any thread after
// createGsDevice (engine objects lock and make the GL context current themselves). gsViewDrawScene, the
// gsContext* functions and gsTextureBind/UnbindShaderResource run only inside the display step (inside the
// draw hook). The frame steps and gsDeviceEnter/Leave run on the rendering threads. Lock order: engine
// lock, hook lock, a view's scene lock, a scene's list lock, an item's or filter's lock.
//
// The engine lock (gsDeviceEnter, every frame step, the functions that touch GL or registries) is
// recursive for its holder and fair: threads get it in the order they asked, so a thread waits at most for
// the current holder and those queued before it (about one frame step each), even while a loop runs its
// steps back to back. Never hold it across an event-loop turn.
//
// Frame steps are per thread: gsDeviceOutputFrame runs only the raw outputs that the calling thread
// started (gsOutputRawStart) and delivers their frames on that thread; start an output on the thread that
// runs its frame loop. It draws the scenes in use, except those used only by outputs of other threads.
// gsDeviceHandleFilter and gsDeviceDrawDisplay visit every attached filter and view.
//
// Sizes: scenes, views, filters and outputs are GL render targets; a side above the device's limit
// (GL_MAX_TEXTURE_SIZE, 16384 on Mesa's software renderer) makes no object (null) and logs one line, and
// gsViewSetSize ignores it (logged). createGsConstantBuffer above the largest uniform block (64 KiB there)
// answers null likewise.

#include <stdbool.h>
#include <stdint.h>

#include "graphics/gs_callbacks.h"
#include "graphics/nb_export.h"

// Device family (the default device).
NB_EXPORT bool createGsDevice(void);
NB_EXPORT void destroyGsDevice(void);
NB_EXPORT bool gsDeviceAddShader(const char* name, const char* vertex_source, const char* fragment_source);
NB_EXPORT bool gsDeviceInitThreadContext(void);
NB_EXPORT void gsDeviceUninitThreadContext(void);
NB_EXPORT void gsDeviceTickSource(void);
NB_EXPORT void gsDeviceHandleFilter(void);
NB_EXPORT void gsDeviceOutputFrame(uint64_t pts, uint32_t count);
NB_EXPORT void gsDeviceDrawDisplay(void);
NB_EXPORT void gsDeviceEnter(void);
NB_EXPORT void gsDeviceLeave(void);

// View family.
NB_EXPORT void gsViewSetDrawFunction(GsDrawFunction hook);
NB_EXPORT void* createGsView(uint32_t width, uint32_t height, GsPresentCallback present, void* user);
NB_EXPORT void* createGsViewForNativeWindow(int32_t width, int32_t height, void* native_window);
NB_EXPORT void destroyGsView(void* view);
NB_EXPORT void gsViewGetSize(void* view, uint32_t* width, uint32_t* height);
NB_EXPORT void gsViewSetSize(void* view, uint32_t width, uint32_t height);
NB_EXPORT void gsViewSetPreviewPadding(void* view, float padding);
NB_EXPORT void gsViewSetBackground(void* view, float r, float g, float b, float a);
NB_EXPORT void gsViewAttach(void* view);
NB_EXPORT void gsViewDetach(void* view);
NB_EXPORT void gsViewSetScene(void* view, void* scene);
NB_EXPORT void* gsViewGetScene(void* view);
NB_EXPORT float gsViewGetPreviewScale(void* view);
NB_EXPORT void gsViewGetPreviewOffset(void* view, float* x, float* y);
NB_EXPORT void gsViewSetClampX(void* view, float x);
NB_EXPORT void gsViewSetClampY(void* view, float y);
NB_EXPORT float gsViewGetClampX(void* view);
NB_EXPORT float gsViewGetClampY(void* view);
NB_EXPORT void gsViewDrawScene(void* view, uint32_t width, uint32_t height);
NB_EXPORT void gsViewPresent(void* view);
NB_EXPORT void gsViewSetUserScale(void* view, float scale);
NB_EXPORT void gsViewSetPresentationTime(void* view, int64_t time);

// Scene family. An item may be listed by several scenes; each draws it at its own size.
NB_EXPORT void* createGsScene(uint32_t width, uint32_t height);
NB_EXPORT void destroyGsScene(void* scene);
NB_EXPORT void gsSceneGetSize(void* scene, uint32_t* width, uint32_t* height);
NB_EXPORT void gsSceneAddItem(void* scene, void* item);
NB_EXPORT void gsSceneRemoveItem(void* scene, void* item);
NB_EXPORT void gsSceneSortItem(void* scene);
NB_EXPORT uint32_t gsSceneItemCount(void* scene);
NB_EXPORT uint32_t gsSceneGetItems(void* scene, void** items, uint32_t max_count);

// Item family.
NB_EXPORT void* createGsItem(float width, float height);
NB_EXPORT void destroyGsItem(void* item);
NB_EXPORT void gsItemSetPos(void* item, float x, float y);
NB_EXPORT void gsItemGetPos(void* item, float* x, float* y);
NB_EXPORT void gsItemSetSize(void* item, float width, float height);
NB_EXPORT void gsItemGetSize(void* item, float* width, float* height);
NB_EXPORT void gsItemSetZValue(void* item, int32_t z);
NB_EXPORT int32_t gsItemGetZValue(void* item);
NB_EXPORT void gsItemSetRotation(void* item, float rotation);
NB_EXPORT float gsItemGetRotation(void* item);
NB_EXPORT void gsItemSetVisible(void* item, bool visible);
NB_EXPORT bool gsItemIsVisible(void* item);
NB_EXPORT void gsItemSetSelected(void* item, bool selected);
NB_EXPORT bool gsItemIsSelected(void* item);
NB_EXPORT void gsItemSetSelectable(void* item, bool selectable);
NB_EXPORT bool gsItemIsSelectable(void* item);
NB_EXPORT void gsItemSetHovered(void* item, bool hovered);
NB_EXPORT bool gsItemIsHovered(void* item);
NB_EXPORT void gsItemSetHoverable(void* item, bool hoverable);
NB_EXPORT bool gsItemIsHoverable(void* item);
NB_EXPORT void gsItemSetKeepAspect(void* item, bool keep);
NB_EXPORT bool gsItemIsKeepAspect(void* item);
NB_EXPORT void gsItemEnableDraw(void* item);
NB_EXPORT void gsItemDisableDraw(void* item);
NB_EXPORT void gsItemSetShader(void* item, const char* name);
NB_EXPORT void gsItemSetTexture(void* item, void* const* textures);
NB_EXPORT void gsItemSetConstantBuffer(void* item, void* buffer);
NB_EXPORT void gsItemSetCropSize(void* item, float width, float height);

// Texture family. createGsTexture never answers null (without device, with a size of 0 or above the
// device's limit, or with a stride shorter than a row, the texture is empty). It reads exactly height rows
// of width pixels (4 bytes for RGBA, 1 for format 2, 2 for format 3), `stride` bytes apart, the last row
// only width pixels long: (height - 1) x stride + width x bytes per pixel; any stride is taken.
// gsTextureBindShaderResource binds to units 0..31 (a texture may sit on several); Unbind releases every
// unit that still holds it.
NB_EXPORT void* createGsTexture(const uint8_t* bytes, uint32_t stride, int format, uint32_t width,
                                uint32_t height);
// As createGsTexture for rows that come bottom row first (bytes is the picture's last row, the row above it
// `stride` bytes further on): the order the texture keeps them in, so they are copied as they stand. Reads
// the same bytes; the texture is the same as createGsTexture makes of the picture upright.
NB_EXPORT void* createGsTextureBottomUp(const uint8_t* bytes, uint32_t stride, int format, uint32_t width,
                                        uint32_t height);
NB_EXPORT void destroyGsTexture(void* texture);
NB_EXPORT bool gsTextureBindShaderResource(void* texture, int32_t unit);
NB_EXPORT void gsTextureUnbindShaderResource(void* texture);

// Context family (inside the display step only).
NB_EXPORT bool gsContextBindShader(const char* name);
NB_EXPORT void gsContextUnbindShader(void);
NB_EXPORT void gsContextSetViewport(uint32_t width, uint32_t height);
NB_EXPORT void gsContextDrawRect(float x, float y, float width, float height, float rotation,
                                 float target_width, float target_height);

// Constant-buffer family.
NB_EXPORT void* createGsConstantBuffer(uint32_t size);
NB_EXPORT void destroyGsConstantBuffer(void* buffer);
NB_EXPORT void gsConstantBufferUpdate(void* buffer, const void* data, uint32_t size);

// Filter family.
NB_EXPORT void* createGsFilter(uint32_t width, uint32_t height);
NB_EXPORT void destroyGsFilter(void* filter);
NB_EXPORT void gsFilterAttach(void* filter);
NB_EXPORT void gsFilterDetach(void* filter);
NB_EXPORT void gsFilterGetSize(void* filter, uint32_t* width, uint32_t* height);
NB_EXPORT void gsFilterSetSize(void* filter, uint32_t width, uint32_t height);
NB_EXPORT void gsFilterSetGsItem(void* filter, void* item);
NB_EXPORT void* gsFilterGetOutputTexture(void* filter);

// Raw-output family (NV12, direct delivery on the thread that started the output, inside its
// gsDeviceOutputFrame). gsOutputRawStart answers false when the output cannot deliver (no engine output);
// starting again after a stop reuses the output's one pooled frame.
NB_EXPORT void* createGsOutputRaw(void* scene, uint32_t width, uint32_t height);
NB_EXPORT void destroyGsOutputRaw(void* output);
NB_EXPORT bool gsOutputRawStart(void* output, GsRawFrameCallback callback);
NB_EXPORT void gsOutputRawStop(void* output);

// Surface-output family (offered).
NB_EXPORT void* createGsOutputSurface(void* scene, void* surface, uint32_t width, uint32_t height);
NB_EXPORT void destroyGsOutputSurface(void* output);
NB_EXPORT bool gsOutputSurfaceStart(void* output);
NB_EXPORT void gsOutputSurfaceStop(void* output);
