#include "embedder/qt/qt_event_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

namespace embedder {
namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

// The loop's QObject on the GUI thread: receives the wake-up events and owns the delayed tasks' timers. It
// only refers to the loop weakly, so queued events never keep a released loop alive.
class QtEventLoop::Waker final : public QObject {
  public:
    explicit Waker(std::weak_ptr<QtEventLoop> loop) : loop_(std::move(loop)) {}

    bool event(QEvent* event) override {
        if (event->type() != kWakeEvent) return QObject::event(event);
        ++depth_;
        if (std::shared_ptr<QtEventLoop> loop = loop_.lock()) loop->drain();  // alive until drain returns
        // When that was the last reference, the loop has shut down by now and asked for this object's
        // deletion later, so it is still here.
        --depth_;
        return true;
    }

    void run(LoopTask& task) {
        ++depth_;
        runTaskGuarded(task);
        --depth_;
    }

    // A loop shutting down from inside one of this object's calls must not delete it under that call.
    bool busy() const { return depth_ > 0; }

  private:
    std::weak_ptr<QtEventLoop> loop_;
    int depth_ = 0;  // GUI thread
};

std::shared_ptr<QtEventLoop> QtEventLoop::create() {
    std::shared_ptr<QtEventLoop> loop(new QtEventLoop());
    loop->waker_ = new Waker(loop);  // not shared with any other thread yet
    return loop;
}

QtEventLoop::QtEventLoop() : scope_(std::make_unique<CurrentScope>(this)) {}

QtEventLoop::~QtEventLoop() {
    shutdown();
}

void QtEventLoop::shutdown() {
    Waker* waker = nullptr;
    std::deque<Queued> dropped;
    {
        std::lock_guard lock(mutex_);
        waker = std::exchange(waker_, nullptr);
        dropped.swap(tasks_);
    }
    if (waker == nullptr) return;  // shut down before
    scope_.reset();
    // Qt discards the pending wake-up event and the delayed tasks' timers with their tasks.
    if (waker->busy()) {
        waker->deleteLater();
    } else {
        delete waker;
    }
    // Last, and outside the lock: a dropped task may hold the last reference to this loop.
    dropped.clear();
}

bool QtEventLoop::post(LoopTask task) {
    std::lock_guard lock(mutex_);
    if (waker_ == nullptr) return false;
    tasks_.push_back(Queued{nextNumber_++, std::move(task)});
    if (!wakePending_) {
        wakePending_ = true;
        // Any thread -> GUI thread: only a wake-up crosses through Qt; the task stays in tasks_.
        QCoreApplication::postEvent(waker_, new QEvent(kWakeEvent));
    }
    return true;
}

bool QtEventLoop::postDelayed(std::chrono::milliseconds delay, LoopTask task) {
    // The timer is made on the GUI thread, by a task, and belongs to the waker.
    return post([this, delay, task = std::move(task)]() mutable {
        Waker* waker = nullptr;
        {
            std::lock_guard lock(mutex_);
            waker = waker_;
        }
        if (waker == nullptr) return;
        QTimer::singleShot(delay, waker, [waker, task = std::move(task)]() mutable { waker->run(task); });
    });
}

void QtEventLoop::drain() {
    // Only the tasks queued before this point run now; later posts wake the thread again, so paint, input
    // and timers run between batches. A task that runs a nested Qt loop (a modal dialog) keeps the queue
    // moving through nested drains; tasks are taken one at a time, so nested and outer drains together keep
    // the posting order.
    std::uint64_t end = 0;
    {
        std::lock_guard lock(mutex_);
        wakePending_ = false;
        end = nextNumber_;
    }
    while (true) {
        LoopTask task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty() || tasks_.front().number >= end) return;
            task = std::move(tasks_.front().task);
            tasks_.pop_front();
        }
        runTaskGuarded(task);
    }
}

}  // namespace embedder
