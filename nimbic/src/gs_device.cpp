/*
 * Passes the device calls on to GsDeviceFFI and keeps no state. Pairing enterContext with
 * leaveContext, and initThreadContext with uninitThreadContext, is left to the caller.
 */
#include "nimbic/gs_device.h"

#include "nimbic/gs_device_ffi.h"

namespace nimbic {

bool GsDevice::createGsDevice() {
    return GsDeviceFFI::createGsDevice();
}

void GsDevice::addShader(const std::string& name, const std::string& vertexSource,
                         const std::string& fragmentSource) {
    GsDeviceFFI::gsDeviceAddShader(name, vertexSource, fragmentSource);
}

void GsDevice::enterContext() {
    GsDeviceFFI::gsDeviceEnter();
}

void GsDevice::leaveContext() {
    GsDeviceFFI::gsDeviceLeave();
}

void GsDevice::initThreadContext() {
    GsDeviceFFI::gsDeviceInitThreadContext();
}

void GsDevice::uninitThreadContext() {
    GsDeviceFFI::gsDeviceUninitThreadContext();
}

void GsDevice::handleFiler() {
    GsDeviceFFI::gsDeviceHandleFilter();
}

// Asks for one frame at pts. Raw output handlers run inside this call, so it must be made on the
// thread that started the output.
void GsDevice::outputFrame(std::uint64_t pts) {
    GsDeviceFFI::gsDeviceOutputFrame(pts, 1);
}

}  // namespace nimbic
