#include "undo/slice_refresh.h"

#include <QtGlobal>
#include <exception>

#include "drawable/device_context_lock.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_transition_slice.h"
#include "embedder/exception_text.h"
#include "embedder/task.h"

namespace cutloom {

namespace {

void warnReadFailed(const std::exception_ptr& error) {
    qWarning("slice refresh: the frame read failed: %s", embedder::exceptionText(error).c_str());
}

// Shows the slice at the time once its frame read has ended.
void show(EditSlice& slice, std::int64_t time) {
    const DeviceContextLock lock;
    slice.updateGraphicsVisible(time);
}

embedder::Task<void> showWhenRead(std::shared_ptr<EditSlice> slice, std::int64_t time,
                                  embedder::Task<void> read) {
    try {
        co_await std::move(read);
    } catch (...) {
        warnReadFailed(std::current_exception());
    }
    show(*slice, time);
}

}  // namespace

void refreshSlice(const std::shared_ptr<EditSlice>& slice, std::int64_t time) {
    if (!slice->framePending(time)) return show(*slice, time);
    embedder::Task<void> read = slice->updateFrame(time);
    if (!read.done()) {
        showWhenRead(slice, time, std::move(read)).detach();
        return;
    }
    // Most reads end at once (a slice away from the cursor reads nothing): shown without a coroutine of
    // its own, which opening a project of thousands of slices would make for each.
    try {
        auto finished = std::move(read).operator co_await();
        finished.await_resume();
    } catch (...) {
        warnReadFailed(std::current_exception());
    }
    show(*slice, time);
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
