#include "async_helper.h"

#include <cstdlib>

AsyncHelper::AsyncHelper() : state_(std::make_shared<State>()) {
    thread_ = std::thread(&AsyncHelper::run, state_);
}

AsyncHelper::~AsyncHelper() {
    stop();
}

int AsyncHelper::push(const Task& task) {
    return state_->queue.push(task);
}

void AsyncHelper::clear() {
    state_->queue.clear();
}

void AsyncHelper::stop() {
    state_->stop.store(true);
    state_->queue.abort();
    if (!thread_.joinable()) return;
    if (on_background_thread()) {
        // The running task called us: joining would wait for ourselves. The thread sees `stop` when the
        // task returns and ends on its own; State stays alive through its own reference.
        thread_.detach();
        return;
    }
    thread_.join();
}

bool AsyncHelper::on_background_thread() const {
    return std::this_thread::get_id() == thread_.get_id();
}

// Background thread: takes tasks until stopped; an aborted queue answers at once, so stop() ends the loop
// right after the running task.
void AsyncHelper::run(std::shared_ptr<State> state) {
    while (!state->stop.load()) {
        Task task;
        const int got = state->queue._get_front_(task, tolk::QueueWait::kBlock, 0, tolk::QueueTake::kPop);
        if (got == tolk::kQueueAborted) break;
        if (got != tolk::kQueueOk) continue;
        // An empty task is a programming error of the owner.
        if (!task) std::abort();
        task();
    }
}
