// Worker threads and message ports: commands in, messages and requests out, "exit", end notification.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "embedder/log.h"
#include "embedder/message_port.h"
#include "embedder/worker_thread.h"
#include "support/loop_runner.h"

namespace embedder {
namespace {

using namespace std::chrono_literals;

// The runner is declared first and so destroyed last: the helpers and the worker go while the loop
// they use still exists. Tests that keep their worker in worker_ reset it themselves, because its
// callbacks refer to locals of the test body, which end before the fixture does.
class WorkerTest : public ::testing::Test {
  protected:
    testing::LoopRunner runner_;
    std::unique_ptr<WorkerThread> worker_;
    std::vector<std::thread> helpers_;  // joined before the runner ends

    // Runs after a failed ASSERT too; destroying a std::thread that is still joinable would end
    // the process.
    void TearDown() override {
        for (std::thread& helper : helpers_)
            helper.join();
    }
};

// A worker shaped like the preview thread: ticks, draws while its counter is low, "realtime" resets it.
TEST_F(WorkerTest, TicksHandleCommandsBetweenWaitsAndExitOnCommand) {
    std::vector<Value> messages;
    bool exited = false;
    WorkerThread::Options options;
    options.name = "preview";
    options.onMessage = [&](Value message, MessageReply) {
        messages.push_back(message);
        if (message == Value("ticking")) {
            // From the owner's loop: poke, then end the thread.
            EXPECT_TRUE(worker_->post("realtime"));
            // Reaches the same command handler but matches nothing there, so the count of pokes
            // stays at 1.
            EXPECT_TRUE(worker_->post(Value::Map{{"ignored", true}}));
            runner_.loop()->postDelayed(100ms, [&] { worker_->requestExit(); });
        }
    };
    options.onExit = [&] {
        exited = true;
        runner_.finish();
    };
    // Atomic because the worker writes it while the test's thread holds it too.
    std::atomic<std::thread::id> bodyThread;
    ASSERT_TRUE(runner_.run([&] {
        worker_ = std::make_unique<WorkerThread>(options);
        EXPECT_TRUE(worker_->isRunning() == false);
        worker_->start([&bodyThread](WorkerContext& context) -> Task<void> {
            bodyThread = std::this_thread::get_id();
            int tick = 0;
            int pokes = 0;
            // Holds tick and pokes by reference, both locals of the body, hence the reset to
            // nullptr before the body ends.
            context.setCommandHandler([&](const Value& command) {
                if (command == Value("realtime")) {
                    tick = 1;
                    ++pokes;
                }
            });
            context.owner().post("ticking");
            // The result of sleep() is not needed here: a sleep cut short by "exit" leads straight
            // back to this condition, which then ends the loop.
            while (!context.exitRequested()) {
                co_await context.sleep(5ms);
                ++tick;
            }
            context.setCommandHandler(nullptr);
            context.owner().post(Value::Map{{"pokes", pokes}});
        });
        EXPECT_TRUE(worker_->isRunning());
        // A second start() is refused while the first body is still running.
        EXPECT_FALSE(worker_->start([](WorkerContext&) -> Task<void> { co_return; }));
    }));
    EXPECT_TRUE(exited);
    EXPECT_FALSE(worker_->isRunning());
    EXPECT_NE(bodyThread.load(), std::this_thread::get_id());
    // "ticking" from before the loop and the count from after it; the second shows that a body can
    // still post once exit was requested.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], Value(Value::Map{{"pokes", 1}}));
    EXPECT_FALSE(worker_->post("realtime"));  // the thread has ended
    worker_.reset();
}

// A command handler ends the body's long sleep early with wake(): the sleep answers false without exit,
// and the next sleep waits again until exit ends it.
TEST_F(WorkerTest, AWakeFromACommandEndsTheSleepInProgress) {
    std::vector<Value> messages;
    WorkerThread::Options options;
    options.name = "woken";
    options.onMessage = [&](Value message, MessageReply) {
        messages.push_back(message);
        // Each announcement from the body triggers the step that should end the sleep after it:
        // "sleeping" is answered with a command, "sleeping again" with an exit request.
        if (message == Value("sleeping")) {
            EXPECT_TRUE(worker_->post("now"));
        }
        if (message == Value("sleeping again")) worker_->requestExit();
    };
    options.onExit = [&] { runner_.finish(); };
    // The 20 s limit is well below the 60 s sleeps, so a sleep that runs its full length fails the
    // run instead of passing late.
    ASSERT_TRUE(runner_.run(
        [&] {
            worker_ = std::make_unique<WorkerThread>(options);
            worker_->start([](WorkerContext& context) -> Task<void> {
                context.setCommandHandler([&context](const Value& command) {
                    if (command == Value("now")) context.wake();
                });
                context.wake();  // no sleep in progress: nothing
                // The body does not suspend between this post and the sleep, so the handler gets
                // "now" only with the sleep in progress. Handled any earlier, its wake() would do
                // nothing, like the one above, and the sleep would go on.
                context.owner().post("sleeping");
                const bool first = co_await context.sleep(60s);
                // sleep() answers false for a wake and for an exit alike; exitRequested() tells
                // the two apart, false here and true after the second sleep.
                context.owner().post(Value::Map{{"full", first}, {"exit", context.exitRequested()}});
                context.owner().post("sleeping again");
                const bool second = co_await context.sleep(60s);
                context.owner().post(Value::Map{{"full", second}, {"exit", context.exitRequested()}});
                context.setCommandHandler(nullptr);
            });
        },
        20s))
        << "a sleep was not ended";
    // Announcements and results alternate, so the results are at indexes 1 and 3.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[1], Value(Value::Map{{"full", false}, {"exit", false}}));
    EXPECT_EQ(messages[3], Value(Value::Map{{"full", false}, {"exit", true}}));
    worker_.reset();
}

// A worker shaped like the export thread: it asks the owner for a text raster and awaits the answer.
TEST_F(WorkerTest, RequestsToTheOwnerAreAnsweredOnTheWorkersLoop) {
    std::optional<Value> report;
    WorkerThread::Options options;
    options.name = "export";
    // Sorts the worker's messages by key: "text" is answered from a helper thread, "drop" is left
    // unanswered, and whatever else comes is the final report.
    options.onMessage = [&](Value message, MessageReply reply) {
        if (message.find("text") != nullptr) {
            // Answered later from another thread: the answer still reaches the worker's loop once.
            helpers_.emplace_back([reply, size = message.find("text")->asString().size()] {
                reply.send(Bytes(size * 4, 0xff));
                // A second answer to the same request must have no effect; if it replaced the
                // first, the reported size would be 1 instead of 24.
                reply.send(Bytes(1, 0));
            });
            return;
        }
        if (message.find("drop") != nullptr) return;  // dropped: the worker hears nullopt
        report = message;
    };
    options.onExit = [&] { runner_.finish(); };
    std::unique_ptr<WorkerThread> worker;
    ASSERT_TRUE(runner_.run([&] {
        worker = std::make_unique<WorkerThread>(options);
        worker->start([](WorkerContext& context) -> Task<void> {
            // Compared after both awaits, since the first answer is sent from a helper thread and
            // must not resume the body there.
            const std::thread::id self = std::this_thread::get_id();
            Value rasterRequest =
                Value::Map{{"text", "字幕"}};  // built outside co_await: GCC 12 refuses it inside
            std::optional<Value> raster = co_await context.owner().request(rasterRequest);
            const bool resumedHere = std::this_thread::get_id() == self;
            Value dropRequest = Value::Map{{"drop", true}};
            std::optional<Value> dropped = co_await context.owner().request(dropRequest);
            // A missing raster is reported as size 0, so it fails the size check below rather than
            // being dereferenced.
            context.owner().post(
                Value::Map{{"size", static_cast<std::int64_t>(raster ? raster->asBytes().size() : 0)},
                           {"resumedHere", resumedHere && std::this_thread::get_id() == self},
                           {"droppedIsEmpty", !dropped.has_value()}});
        });
    }));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->find("size")->asInt(), 24);  // six UTF-8 bytes, four per byte
    EXPECT_TRUE(report->find("resumedHere")->asBool());
    EXPECT_TRUE(report->find("droppedIsEmpty")->asBool());
}

// Runs two workers from one coroutine on the owner's loop: one waits until stop() ends it, the
// other throws. The exception must be logged and must end that thread like a normal return, with a
// single onExit.
TEST_F(WorkerTest, StopAwaitsTheEndAndAFailingBodyStillEndsTheThread) {
    std::vector<std::string> logged;
    setLogSink([&](LogLevel, std::string_view text) { logged.emplace_back(text); });
    int exits = 0;
    WorkerThread::Options options;
    options.name = "failing";
    options.onExit = [&] { ++exits; };
    std::unique_ptr<WorkerThread> failing;
    std::unique_ptr<WorkerThread> waiting;
    bool stopped = false;
    auto scenario = [&]() -> Task<void> {
        failing = std::make_unique<WorkerThread>(options);
        failing->start([](WorkerContext&) -> Task<void> {
            co_await sleepFor(1ms);
            throw std::runtime_error("no project");
        });
        // Has no callbacks, so exits counts the failing worker alone.
        waiting = std::make_unique<WorkerThread>(WorkerThread::Options{"waiting", nullptr, nullptr});
        waiting->start([](WorkerContext& context) -> Task<void> {
            while (true) {
                const bool slept = co_await context.sleep(2ms);
                if (!slept) break;
            }
        });
        co_await waiting->stop();  // sends "exit" and resumes here once the thread has ended
        stopped = !waiting->isRunning();
        // Waits by awaiting, not blocking, so the owner's loop keeps running meanwhile.
        while (failing->isRunning())
            co_await sleepFor(1ms);
        co_await failing->stop();  // already ended: resumes at once
        runner_.finish();
    };
    // The coroutine reaches its captures through the lambda object, so scenario has to be a local
    // that outlives the run, not a temporary.
    ASSERT_TRUE(runner_.run([&] { scenario().detach(); }));
    // The sink writes to logged, a local, and must be gone before it.
    setLogSink(nullptr);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(exits, 1);
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged[0].find("no project"), std::string::npos);
}

// One helper thread posts 0 to 999 and the handler collects them on the owner's loop, so received
// needs no lock. The 1000th message ends the run.
TEST_F(WorkerTest, PortsDeliverInOrderOnTheirLoopAndRefuseAfterClosing) {
    std::vector<std::int64_t> received;
    std::unique_ptr<MessagePort> port;
    ASSERT_TRUE(runner_.run([&] {
        port = std::make_unique<MessagePort>([&](Value message, MessageReply) {
            received.push_back(message.asInt());
            if (received.size() == 1000) runner_.finish();
        });
        // The thread owns its copy of the send port and never touches the MessagePort itself.
        helpers_.emplace_back([send = port->sendPort()] {
            for (int i = 0; i < 1000; ++i)
                send.post(i);
        });
    }));
    ASSERT_EQ(received.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(received[i], i);
    // Taken while the port is open, to show that close() also cuts off send ports handed out
    // earlier; a default-made one, with no port behind it, refuses as well.
    SendPort send = port->sendPort();
    port->close();
    EXPECT_FALSE(send.post(1));
    EXPECT_FALSE(SendPort().post(1));
}

}  // namespace
}  // namespace embedder
