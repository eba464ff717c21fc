#include "embedder/worker_thread.h"

#include <pthread.h>

#include <mutex>
#include <thread>
#include <vector>

#include "embedder/log.h"
#include "embedder/run_loop.h"

namespace embedder {

// Owner-thread state, shared with the tasks that the worker posts back to the owner's loop.
struct WorkerThread::Shared {
    std::string name;
    std::shared_ptr<EventLoop> ownerLoop;
    std::unique_ptr<MessagePort> inbox;  // owner side; messages from the worker
    std::shared_ptr<RunLoop> workerLoop;
    std::unique_ptr<MessagePort> commands;  // worker side; made by the owner before the spawn
    std::shared_ptr<WorkerContext> context;
    std::mutex spawnMutex;         // held by the owner while it stores `thread`; the worker takes it first
    std::thread thread;            // owner thread (and the last owner of this state, see the destructor)
    bool started = false;          // owner thread only
    bool ended = false;            // owner thread only
    std::function<void()> onExit;  // owner thread only
    std::vector<std::function<void(bool)>> stopWaiters;  // owner thread only

    // Normally the thread was joined in finished(). When the owner's loop ended first, whichever side lets go
    // last joins here; the worker itself can only detach, on its way out.
    ~Shared() {
        if (!thread.joinable()) return;
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }

    // On the owner's loop, once the worker thread has left its body.
    void finished() {
        if (thread.joinable()) thread.join();  // the thread's last act was posting this task
        ended = true;
        commands.reset();
        if (onExit) std::exchange(onExit, nullptr)();
        for (auto& waiter : std::exchange(stopWaiters, {}))
            waiter(true);
    }
};

namespace {

Task<void> runBody(WorkerThread::Body body, std::shared_ptr<WorkerContext> context, std::string name) {
    try {
        co_await body(*context);
    } catch (const std::exception& error) {
        logMessage(LogLevel::Error, "worker " + name + " failed: " + error.what());
    } catch (...) {
        logMessage(LogLevel::Error, "worker " + name + " failed with an unknown exception");
    }
    context->loop().quit();
}

}  // namespace

WorkerThread::WorkerThread(Options options) : shared_(std::make_shared<Shared>()) {
    shared_->name = std::move(options.name);
    shared_->ownerLoop = EventLoop::current();
    if (!shared_->ownerLoop)
        logMessage(LogLevel::Error, "worker " + shared_->name + ": the owner has no event loop");
    shared_->inbox = std::make_unique<MessagePort>(shared_->ownerLoop, std::move(options.onMessage));
    shared_->onExit = std::move(options.onExit);
    shared_->workerLoop = RunLoop::create();
    shared_->context = std::make_shared<WorkerContext>(shared_->workerLoop, shared_->inbox->sendPort());
    // The command handler runs on the worker thread; the context it touches lives there.
    shared_->commands = std::make_unique<MessagePort>(
        shared_->workerLoop,
        [context = shared_->context](Value command, MessageReply) { context->handleCommand(command); });
}

WorkerThread::~WorkerThread() {
    shared_->onExit = nullptr;
    shared_->stopWaiters.clear();
    requestExit();
    // Requests the worker is awaiting (or sends later) now answer nullopt, so it cannot wait for this owner.
    shared_->inbox->close();
    if (!shared_->started) shared_->workerLoop->shutdown();
}

bool WorkerThread::start(Body body) {
    if (shared_->started || !shared_->ownerLoop) return false;
    shared_->started = true;
    // Owner thread -> worker thread: everything the worker uses is made before the spawn and handed over
    // here.
    std::lock_guard spawned(shared_->spawnMutex);
    shared_->thread = std::thread([shared = shared_, body = std::move(body)]() mutable {
        { std::lock_guard spawned(shared->spawnMutex); }  // `thread` is stored
        pthread_setname_np(pthread_self(), shared->name.substr(0, 15).c_str());
        std::shared_ptr<RunLoop> loop = shared->workerLoop;
        loop->post([&] { runBody(std::move(body), shared->context, shared->name).detach(); });
        loop->run();
        loop->shutdown();  // drops whatever is still queued, on this thread
        // Worker thread -> owner's loop: the end notification; refused only when the owner's loop has ended.
        shared->ownerLoop->post([shared] { shared->finished(); });
    });
    return true;
}

bool WorkerThread::post(Value command) const {
    if (!shared_->commands) return false;
    return shared_->commands->sendPort().post(std::move(command));
}

Task<void> WorkerThread::stop() {
    requestExit();
    if (!shared_->started || shared_->ended) co_return;
    co_await CallbackAwaiter<bool>(
        [this](std::function<void(bool)> done) { shared_->stopWaiters.push_back(std::move(done)); });
}

bool WorkerThread::isRunning() const {
    return shared_->started && !shared_->ended;
}

}  // namespace embedder
