/*
 * Postpones releases of references. Scopes nest per thread through t_scope and outer_:
 * ReleaseAfterStep appends to the innermost one, whose destructor releases in the order of handing
 * over.
 */
#include "graphics/gs_deferred_release.h"

#include "graphics/graphics_device.h"
#include "graphics/gs_device.h"
#include "graphics/ref_count_interface.h"

namespace {

thread_local GsDeferredRelease* t_scope = nullptr;

void ReleaseTask(void* object) {
    static_cast<RefCountInterface*>(object)->Release();
}

}  // namespace

GsDeferredRelease::GsDeferredRelease() : outer_(t_scope) {
    t_scope = this;
}

GsDeferredRelease::~GsDeferredRelease() {
    // Leaves the scope before releasing, so a nested ReleaseAfterStep cannot append to this dying
    // object.
    t_scope = outer_;
    // A release may delete an object whose destructor defers nothing further: the list is final here.
    std::vector<RefCountInterface*> pending;
    pending.swap(pending_);
    for (RefCountInterface* object : pending)
        object->Release();
}

void GsDeferredRelease::ReleaseAfterStep(RefCountInterface* object) {
    if (!object) return;
    if (t_scope) {
        t_scope->pending_.push_back(object);
        return;
    }
    GraphicsDevice* device = GsDevice::EngineDevice(nullptr);
    if (device) {
        device->QueueTask(&ReleaseTask, object);
        return;
    }
    // No device could run a task, so the reference is released at once instead of leaking.
    object->Release();
}
