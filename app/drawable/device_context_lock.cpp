/*
 * Enters the device context when the guard is made and leaves it when destroyed.
 */
#include "drawable/device_context_lock.h"

#include "nimbic/gs_device.h"

namespace cutloom {

DeviceContextLock::DeviceContextLock() {
    nimbic::GsDevice::enterContext();
}

DeviceContextLock::~DeviceContextLock() {
    nimbic::GsDevice::leaveContext();
}

}  // namespace cutloom
