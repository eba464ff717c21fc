// The device family of the C interface: everything acts on the default device.

#include "graphics/gs_c_api.h"
#include "graphics/gs_device.h"
#include "graphics/logger.h"

namespace {

// Asked for anew in each function, as the device can come and go between calls; without one they
// do nothing or answer false.
GsDevice* Device() {
    return GsDevice::DefaultDevice();
}

}  // namespace

bool createGsDevice(void) {
    Logger::default_logger()->Debug("createGsDevice");
    // False starts no engine render thread, so the caller drives the frame steps through the
    // functions below. If a device exists already, this answers true and changes nothing.
    return GsDevice::CreateDefaultDevice(false);
}

void destroyGsDevice(void) {
    // Without a device this does nothing, yet the line below is still logged.
    GsDevice::DestroyDefaultDevice();
    Logger::default_logger()->Debug("destroyGsDevice");
}

bool gsDeviceAddShader(const char* name, const char* vertex_source, const char* fragment_source) {
    GsDevice* device = Device();
    return device ? device->AddShader(name, vertex_source, fragment_source) : false;
}

bool gsDeviceInitThreadContext(void) {
    GsDevice* device = Device();
    return device ? device->InitThreadContext() : false;
}

void gsDeviceUninitThreadContext(void) {
    if (GsDevice* device = Device()) device->UninitThreadContext();
}

void gsDeviceTickSource(void) {
    if (GsDevice* device = Device()) device->TickSource();
}

void gsDeviceHandleFilter(void) {
    if (GsDevice* device = Device()) device->HandleFilter();
}

void gsDeviceOutputFrame(uint64_t pts, uint32_t count) {
    if (GsDevice* device = Device()) device->OutputFrame(pts, count);
}

void gsDeviceDrawDisplay(void) {
    if (GsDevice* device = Device()) device->DrawDisplay();
}

void gsDeviceEnter(void) {
    // Each call needs its own gsDeviceLeave on the same thread, as the lock is recursive. The
    // device must not be destroyed in between.
    if (GsDevice* device = Device()) device->EnterThreadContext();
}

void gsDeviceLeave(void) {
    if (GsDevice* device = Device()) device->LeaveThreadContext();
}
