#include "embedder/worker_thread.h"

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "embedder/log.h"
#include "embedder/run_loop.h"

namespace embedder {
namespace {

std::atomic<int> runningCount{0};

void nameThisThread(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace

// Owner-thread state, shared with the helper thread and with the end notice it posts to the owner's loop.
struct WorkerThread::Shared {
    std::string name;
    std::shared_ptr<EventLoop> ownerLoop;
    std::unique_ptr<MessagePort> inbox;  // owner side; messages from the worker
    std::shared_ptr<RunLoop> workerLoop;
    std::unique_ptr<MessagePort> commands;  // worker side; made by the owner before the spawn
    std::shared_ptr<WorkerContext> context;
    // The helper thread spawns the worker thread, joins it and posts the end notice. The owner stores it
    // under spawnMutex, which the helper takes first; only the owner's thread joins it.
    std::mutex spawnMutex;
    std::thread helper;
    bool started = false;                                // owner thread only
    bool ended = false;                                  // owner thread only
    std::function<void()> onExit;                        // owner thread only
    std::vector<std::function<void(bool)>> stopWaiters;  // owner thread only

    ~Shared() {
        // The handle's destructor or the end notice joined the helper; this only covers a helper that lets go
        // of the state last (its notice was refused by an ended loop after the handle was gone).
        if (!helper.joinable()) return;
        if (helper.get_id() == std::this_thread::get_id()) {
            helper.detach();  // its worker thread has been joined; returning is all that is left
        } else {
            helper.join();
        }
    }

    // On the owner's loop, once the worker thread has ended completely.
    void finished() {
        if (helper.joinable()) helper.join();  // posting this task was the helper's last act: a short join
        ended = true;
        commands.reset();
        // Waiters first: onExit (or a woken waiter) may destroy the handle, never this state (the task holds
        // it), and a waiter must never be dropped.
        for (auto& waiter : std::exchange(stopWaiters, {}))
            waiter(true);
        if (onExit) std::exchange(onExit, nullptr)();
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
    context->setCommandHandler(nullptr);  // its captures die on this thread, with the body's frame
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
    shared_->onExit = nullptr;  // the owner is going; stop() waiters stay and are woken by the end notice
    requestExit();
    // Requests the worker awaits from the owner answer nullopt now and later ones are refused, so the worker
    // cannot be waiting for this (blocked) thread.
    shared_->inbox->close();
    if (!shared_->started) {
        shared_->workerLoop->shutdown();
        return;
    }
    if (shared_->helper.joinable()) shared_->helper.join();  // stored by this thread in start()
}

bool WorkerThread::start(Body body) {
    if (shared_->started || !shared_->ownerLoop) return false;
    shared_->started = true;
    ++runningCount;
    // The body's first task is queued now, behind the commands posted before start(); the context keeps
    // those until the body sets its handler.
    shared_->workerLoop->post([body = std::move(body), context = shared_->context, name = shared_->name] {
        runBody(body, context, name).detach();
    });
    // Owner thread -> helper thread -> worker thread: everything the worker uses was made before the spawn
    // and is handed over here.
    std::lock_guard spawned(shared_->spawnMutex);
    shared_->helper = std::thread([shared = shared_] {
        { std::lock_guard stored(shared->spawnMutex); }  // `helper` is stored
        nameThisThread(shared->name + "~");
        std::thread worker([loop = shared->workerLoop, name = shared->name] {
            nameThisThread(name);
            loop->run();
            loop->shutdown();  // drops whatever is still queued, on this thread
        });
        worker.join();  // includes the worker's thread-local clean-up: the owner's loop never waits for it
        --runningCount;
        // Helper thread -> owner's loop: the end notice; refused only when the owner's loop has ended.
        std::shared_ptr<EventLoop> ownerLoop = shared->ownerLoop;
        ownerLoop->post([shared = std::move(shared)] { shared->finished(); });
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
    // Only the shared state is used from here on: the handle may be gone when this resumes.
    const std::shared_ptr<Shared> shared = shared_;
    co_await CallbackAwaiter<bool>(
        [&shared](std::function<void(bool)> done) { shared->stopWaiters.push_back(std::move(done)); });
}

bool WorkerThread::isRunning() const {
    return shared_->started && !shared_->ended;
}

int WorkerThread::runningThreads() {
    return runningCount.load();
}

}  // namespace embedder
