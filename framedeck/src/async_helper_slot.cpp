#include "async_helper_slot.h"

AsyncHelperSlot::~AsyncHelperSlot() {
    shutdown();
}

bool AsyncHelperSlot::submit(const std::function<bool()>& is_open, const AsyncHelper::Task& task) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!helper_) {
        if (!is_open()) return false;
        helper_ = std::make_unique<AsyncHelper>();
    }
    // Only the newest request matters: the waiting ones go without their callbacks.
    helper_->clear();
    return helper_->push(task) == tolk::kQueueOk;
}

void AsyncHelperSlot::shutdown() {
    std::unique_ptr<AsyncHelper> helper;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        helper = std::move(helper_);
    }
    // Outside the lock: the running task may wait for the decoder mutex or submit from its callback.
    if (helper) helper->stop();
}

bool AsyncHelperSlot::has_helper() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return helper_ != nullptr;
}
