// The GUI thread's loop on Qt: awaited channel chains resuming on the GUI thread, a worker with background
// access owned by the GUI thread, and the texture widget painting while another thread publishes frames.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "embedder/method_channel.h"
#include "embedder/qt/qt_embedding.h"
#include "embedder/qt/qt_event_loop.h"
#include "embedder/qt/texture_widget.h"
#include "embedder/worker_thread.h"
#include "support/qt_environment.h"
#include "support/qt_runner.h"
#include "support/test_texture.h"

namespace embedder {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh engine from the fixture, schedules its work on the GUI loop and then
// spins that loop with runner_ until a task, a timer or an exit callback calls quit(). A run()
// that answers false means the time limit ended it instead. Other threads hand results back by
// posting to the GUI loop, so most counters and vectors are plain locals captured by reference,
// and atomics appear only where two threads touch a flag. Anything those callbacks capture has to
// stay alive until the run that uses it has ended.
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment("embedder_qt_gui"));

class QtGuiTest : public ::testing::Test {
  protected:
    // Declared first because both channels take their messenger from its engine; members are
    // destroyed in reverse, so the channels go before the engine does.
    QtEmbedding embedding_;
    MethodChannel host_{embedding_.engine().platformMessenger(), "KivoEmbeded"};
    MethodChannel ui_{embedding_.engine().uiMessenger(), "KivoEmbeded"};
    testing::QtRunner runner_;
    const std::thread::id guiThread_ = std::this_thread::get_id();
};

TEST_F(QtGuiTest, TasksPostedFromManyThreadsRunOnTheGuiThreadInEachPostersOrder) {
    constexpr int kThreads = 4;
    constexpr int kTasks = 500;
    std::vector<std::vector<int>> seen(kThreads);  // GUI thread only
    int total = 0;
    bool wrongThread = false;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        // The init-capture copies the shared_ptr, so each poster holds its own share of the loop,
        // and t is copied because the for loop goes on changing it.
        posters.emplace_back([&, t, loop = embedding_.guiLoop()] {
            for (int i = 0; i < kTasks; ++i) {
                loop->post([&, t, i] {
                    wrongThread = wrongThread || std::this_thread::get_id() != guiThread_;
                    seen[t].push_back(i);
                    // No atomic is needed, as the increments all happen on the GUI thread. The
                    // task that brings total to 4 * 500 = 2000 ends the run, whichever poster it
                    // came from.
                    if (++total == kThreads * kTasks) runner_.quit();
                });
            }
        });
    }
    ASSERT_TRUE(runner_.run());
    for (std::thread& poster : posters)
        poster.join();
    EXPECT_FALSE(wrongThread);
    for (int t = 0; t < kThreads; ++t) {
        // Fatal on purpose: the loop below indexes seen[t] up to kTasks - 1.
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kTasks));
        for (int i = 0; i < kTasks; ++i)
            ASSERT_EQ(seen[t][i], i);
    }
}

TEST_F(QtGuiTest, TasksKeepFlowingAndInOrderInsideANestedQtLoop) {
    std::vector<int> order;
    const std::shared_ptr<QtEventLoop>& loop = embedding_.guiLoop();
    loop->post([&] {
        order.push_back(1);
        // A modal-dialog-like nested loop that only ends through a task posted after this one.
        QEventLoop nested;
        // Started from inside the first task, so 3 and 4 can only be posted after 2 and 6, which
        // were queued before the run began.
        std::thread poster([&] {
            loop->post([&] { order.push_back(3); });
            loop->post([&] {
                order.push_back(4);
                nested.quit();
            });
        });
        // Returns only once task 4 has run, so the loop must go on delivering tasks while task 1
        // is still on the stack. The quit cannot come too early: it is itself a task on this
        // thread and needs exec() to run it.
        nested.exec();
        poster.join();
        order.push_back(5);
        runner_.quit();
    });
    loop->post([&] { order.push_back(2); });
    loop->post([&] { order.push_back(6); });
    ASSERT_TRUE(runner_.run());
    // 2 and 6 were queued before 3 and 4; all four ran inside the nested loop, in posting order.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 6, 3, 4, 5}));
}

TEST_F(QtGuiTest, TasksPostedDuringADrainWaitForTheNextTurnSoTimersKeepTheirTime) {
    // A chain of tasks, each posting the next, keeps the loop loaded beyond its capacity; a 10 ms timer
    // must still fire close to its time, between two turns.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::optional<Clock::duration> timerFiredAfter;
    QTimer::singleShot(10ms, [&] { timerFiredAfter = Clock::now() - start; });
    int chained = 0;
    const std::shared_ptr<QtEventLoop>& loop = embedding_.guiLoop();
    // A named std::function, so that the body can post itself again by reference; it and the
    // captured locals outlive the run.
    std::function<void()> next = [&] {
        ++chained;
        // Spins for 100 us to stand for real work, so the 10 ms timer falls due after roughly 100
        // links of the chain.
        const Clock::time_point busyUntil = Clock::now() + 100us;
        while (Clock::now() < busyUntil) {
        }
        // The 2 s limit ends a chain whose timer never fires. The time limit in run() is a Qt
        // timer too, so it could be starved in the same way.
        if (!timerFiredAfter && Clock::now() - start < 2s) {
            loop->post(next);
        } else {
            runner_.quit();
        }
    };
    loop->post(next);
    ASSERT_TRUE(runner_.run());
    ASSERT_TRUE(timerFiredAfter) << "the chain ran " << chained << " tasks and starved the timer";
    EXPECT_LT(*timerFiredAfter, 500ms);
    EXPECT_GT(chained, 1);
}

TEST_F(QtGuiTest, AnAwaitedChainOnTheGuiThreadResumesThereAndNeverBlocksIt) {
    std::atomic<bool> handlerOnPlatform{true};
    std::vector<std::thread> answerers;  // platform thread only, joined there below
    host_.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        handlerOnPlatform =
            handlerOnPlatform && std::this_thread::get_id() == embedding_.engine().platformThreadId();
        // Answered from a decoder-like worker thread after a while.
        answerers.emplace_back([result, value = call.argument.asInt()] {
            std::this_thread::sleep_for(20ms);
            result.success(value * 2);
        });
    });
    int ticksWhileWaiting = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticksWhileWaiting; });
    ticker.start(1);
    std::vector<std::thread::id> resumedOn;
    std::int64_t value = 1;
    // The coroutine reaches its captures through this closure, so the closure is a named local
    // that lives past the run; a temporary would be gone by the first resume.
    auto chain = [&]() -> Task<void> {
        for (int i = 0; i < 3; ++i) {
            MethodResponse response = co_await ui_.call("double", value);
            resumedOn.push_back(std::this_thread::get_id());
            // Feeds the answer into the next call: 1 becomes 2, then 4, then 8.
            value = response.value().asInt();
        }
        co_await sleepFor(5ms);
        resumedOn.push_back(std::this_thread::get_id());
        runner_.quit();
    };
    chain().detach();
    // Kept and checked later, because returning here would destroy threads in answerers that are
    // still joinable, which terminates the program.
    const bool finished = runner_.run();
    host_.setMethodCallHandler(nullptr);
    embedding_.engine().platformLoop()->post([&] {
        for (std::thread& answerer : answerers)
            answerer.join();
        embedding_.guiLoop()->post([&] { runner_.quit(); });  // platform thread -> GUI loop
    });
    ASSERT_TRUE(runner_.run());
    ASSERT_TRUE(finished);
    EXPECT_EQ(value, 8);
    // Three resumed calls and one resumed sleep make four entries.
    EXPECT_EQ(resumedOn, std::vector<std::thread::id>(4, guiThread_));
    EXPECT_TRUE(handlerOnPlatform);
    EXPECT_GT(ticksWhileWaiting, 5);  // the GUI loop kept running during the 60 ms of answers
}

TEST_F(QtGuiTest, AWorkerOwnedByTheGuiThreadCallsThePlatformWithTheGuiThreadsToken) {
    host_.setMethodCallHandler(
        [](const MethodCall& call, MethodResult result) { result.success(call.method); });
    std::vector<Value> messages;
    bool exited = false;
    WorkerThread::Options options;
    options.name = "export";
    options.onMessage = [&](Value message, MessageReply) {
        EXPECT_EQ(std::this_thread::get_id(), guiThread_);
        messages.push_back(std::move(message));
    };
    options.onExit = [&] {
        exited = true;
        runner_.quit();
    };
    WorkerThread worker(options);
    // The token is fetched here, on the GUI thread, before the worker starts, and travels in the
    // closure by value.
    worker.start(
        [token = embedding_.engine().uiMessenger().backgroundToken()](WorkerContext& context) -> Task<void> {
            const std::thread::id self = std::this_thread::get_id();
            std::unique_ptr<Messenger> messenger = Messenger::forBackground(token);
            MethodChannel channel(*messenger, "KivoEmbeded");
            MethodResponse a = co_await channel.call("createAudioEncoder");
            // Recorded before the second await, since that one could resume on a different thread
            // and hide the first result.
            const bool firstHere = std::this_thread::get_id() == self;
            MethodResponse b = co_await channel.call("createVideoEncoder");
            context.owner().post(
                Value::List{a.value(), b.value(), firstHere && std::this_thread::get_id() == self});
        });
    ASSERT_TRUE(runner_.run());
    EXPECT_TRUE(exited);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Value(Value::List{"createAudioEncoder", "createVideoEncoder", true}));
}

TEST_F(QtGuiTest, TheWidgetPaintsTheNewestFrameWhileAnotherThreadPublishes) {
    TextureRegistrar& textures = embedding_.engine().textures();
    auto texture = std::make_shared<testing::TestTexture>();
    const std::int64_t id = textures.registerTexture(texture);
    ASSERT_EQ(id, 1);
    TextureWidget widget(textures);
    widget.resize(64, 32);
    widget.setTextureId(id);
    widget.show();

    constexpr int kFrames = 300;
    std::atomic<bool> producerDone{false};
    int paintsDuringProduction = 0;
    QTimer painter;
    QObject::connect(&painter, &QTimer::timeout, [&] {
        widget.repaint();  // paints synchronously on the GUI thread, from whatever frame is current
        if (!producerDone) ++paintsDuringProduction;
        // 300 % 256 is 44, the byte frame 44 carries too, so the byte alone does not show that
        // production is over.
        if (producerDone && widget.currentFrame() && widget.currentFrame()->bytes[0] == kFrames % 256)
            runner_.quit();
    });
    painter.start(1);
    std::thread producer([&] {
        for (int frame = 1; frame <= kFrames; ++frame) {
            // Published before it is marked, so whoever reacts to the mark finds this frame or a
            // newer one.
            texture->publish(testing::solidFrame(16, 8, static_cast<std::uint8_t>(frame % 256)));
            textures.markFrameAvailable(id);
            // Thirty pauses of 1 ms stretch production out, giving the 1 ms painter turns while
            // frames still arrive.
            if (frame % 10 == 0) std::this_thread::sleep_for(1ms);
        }
        producerDone = true;
    });
    const bool finished = runner_.run();
    // Joined before the assertion, which could otherwise return with the thread still joinable.
    producer.join();
    ASSERT_TRUE(finished);
    EXPECT_GT(paintsDuringProduction, 0);
    EXPECT_GE(widget.framesFetched(), 2);
    EXPECT_LE(widget.framesFetched(), kFrames);

    // What is on screen is the last frame's colour (B = 300 % 256, G 0x40, R 0x80), scaled to the widget.
    const QImage shown = widget.grab().toImage();
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_EQ(centre.blue(), kFrames % 256);
    EXPECT_EQ(centre.green(), 0x40);
    EXPECT_EQ(centre.red(), 0x80);

    widget.setTextureId(0);
    EXPECT_FALSE(widget.currentFrame());
    textures.unregisterTexture(id);
}

TEST_F(QtGuiTest, AWidgetDeletedByAnotherFrameListenerIsNeverCalledAgain) {
    TextureRegistrar& textures = embedding_.engine().textures();
    auto texture = std::make_shared<testing::TestTexture>();
    const std::int64_t id = textures.registerTexture(texture);
    auto* doomed = new TextureWidget(textures);
    // Registered before the doomed widget's own listener, so it runs first in each notification.
    textures.addFrameListener(id, [&] {
        delete doomed;
        // A later notification would run this listener again; deleting a null pointer then does
        // nothing.
        doomed = nullptr;
    });
    doomed->setTextureId(id);
    // Its listener comes after the doomed widget's, so a fetch here shows that the notification
    // carried on past the deleted one.
    TextureWidget survivor(textures);
    survivor.setTextureId(id);
    // Published only after both widgets have their id, because setTextureId() can pick up a frame
    // that already exists, without any notification.
    texture->publish(testing::solidFrame(8, 4, 7));
    textures.markFrameAvailable(id);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (survivor.framesFetched() >= 1) runner_.quit();
    });
    poll.start(1);
    ASSERT_TRUE(runner_.run());
    EXPECT_EQ(doomed, nullptr);
    ASSERT_TRUE(survivor.currentFrame());
    EXPECT_EQ(survivor.currentFrame()->bytes[0], 7);
    survivor.setTextureId(0);
    textures.unregisterTexture(id);
}

}  // namespace
}  // namespace embedder
