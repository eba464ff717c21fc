#include "embedder/qt/qt_event_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

namespace embedder {
namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

class QtEventLoop::Waker final : public QObject {
  public:
    explicit Waker(QtEventLoop* loop) : loop_(loop) {}
    bool event(QEvent* event) override {
        if (event->type() != kWakeEvent) return QObject::event(event);
        loop_->drain();
        return true;
    }

  private:
    QtEventLoop* loop_;
};

std::shared_ptr<QtEventLoop> QtEventLoop::create() {
    return std::shared_ptr<QtEventLoop>(new QtEventLoop());
}

QtEventLoop::QtEventLoop() : scope_(std::make_unique<CurrentScope>(this)), waker_(new Waker(this)) {}

QtEventLoop::~QtEventLoop() {
    scope_.reset();
    QObject* waker = nullptr;
    std::deque<LoopTask> dropped;
    {
        std::lock_guard lock(mutex_);
        waker = std::exchange(waker_, nullptr);
        dropped.swap(tasks_);
    }
    delete waker;  // Qt discards its pending wake-up event
    dropped.clear();
}

bool QtEventLoop::post(LoopTask task) {
    std::lock_guard lock(mutex_);
    if (waker_ == nullptr) return false;
    tasks_.push_back(std::move(task));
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
        QObject* waker = nullptr;
        {
            std::lock_guard lock(mutex_);
            waker = waker_;
        }
        QTimer::singleShot(delay, waker, [task = std::move(task)]() mutable { runTaskGuarded(task); });
    });
}

void QtEventLoop::drain() {
    // Later posts wake the thread again, so a task that runs a nested Qt loop (a modal dialog) keeps the
    // queue moving; tasks are taken one at a time, so nested and outer drains together keep the posting
    // order.
    {
        std::lock_guard lock(mutex_);
        wakePending_ = false;
    }
    while (true) {
        LoopTask task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        runTaskGuarded(task);
    }
}

}  // namespace embedder
