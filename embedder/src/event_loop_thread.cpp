/*
 * Runs one RunLoop on a named thread of its own until stop() shuts the loop down and joins the
 * thread.
 */
#include "embedder/event_loop_thread.h"

#include <pthread.h>

namespace embedder {

EventLoopThread::EventLoopThread(std::string name) : loop_(RunLoop::create()) {
    thread_ = std::thread([loop = loop_, name = std::move(name)] {
        // Linux takes at most 15 characters plus the NUL and refuses a longer name.
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        loop->run();
    });
}

EventLoopThread::~EventLoopThread() {
    stop();
}

void EventLoopThread::stop() {
    loop_->shutdown();
    if (thread_.joinable()) thread_.join();
}

}  // namespace embedder
