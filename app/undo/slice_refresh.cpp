#include "undo/slice_refresh.h"

#include <QtGlobal>
#include <exception>

#include "drawable/device_context_lock.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_transition_slice.h"
#include "embedder/task.h"

namespace cutloom {

namespace {

embedder::Task<void> readThenShow(std::shared_ptr<EditSlice> slice, std::int64_t time) {
    try {
        co_await slice->updateFrame(time);
    } catch (const std::exception& e) {
        qWarning("slice refresh: the frame read failed: %s", e.what());
    } catch (...) {
        qWarning("slice refresh: the frame read failed");
    }
    const DeviceContextLock lock;
    slice->updateGraphicsVisible(time);
}

}  // namespace

void refreshSlice(const std::shared_ptr<EditSlice>& slice, std::int64_t time) {
    readThenShow(slice, time).detach();
}

void refreshTransitionSlices(const EditTransitionSlice& transition, std::int64_t time) {
    for (const std::shared_ptr<EditSlice>& slice : {transition.leftSlice(), transition.rightSlice()}) {
        if (!slice) continue;
        slice->updateFrame(time).detach();
        const DeviceContextLock lock;
        slice->updateGraphicsVisible(time);
    }
}

void hideSlice(const EditSlice& slice) {
    if (const nimbic::GsItem* item = slice.gsItem()) item->setVisible(false);
}

}  // namespace cutloom
