#include "graphics/gs_screen_dup.h"

#include "graphics/graphics_device.h"
#include "graphics/gs_device.h"
#include "graphics/gs_texture.h"

GsScreenDup::GsScreenDup(const char* source, GsDevice* device) {
    if (GraphicsDevice* engine = GsDevice::EngineDevice(device))
        duplicator_ = engine->CreateDuplicator(source);
}

GsScreenDup::~GsScreenDup() = default;

int32_t GsScreenDup::Dup() {
    // No engine duplicator interface exists to ask for a frame.
    return -1;
}
