// Teardown on Qt in the orders a host produces: a window that outlives the engine, UI messages still queued
// when the embedding ends, a GUI loop released by one of its own tasks, and coroutines still awaiting a
// call or a sleep when it ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "embedder/method_channel.h"
#include "embedder/method_result.h"
#include "embedder/qt/qt_embedding.h"
#include "embedder/qt/qt_event_loop.h"
#include "embedder/qt/texture_widget.h"
#include "embedder/task.h"
#include "support/qt_environment.h"
#include "support/qt_runner.h"
#include "support/test_texture.h"

namespace embedder {
namespace {

using namespace std::chrono_literals;

[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment("embedder_qt_teardown"));

TEST(QtTeardown, AWindowDestroyedAfterTheEngineTakesItsTextureWidgetWithoutCallingTheRegistrar) {
    auto window = std::make_unique<QMainWindow>();  // made first, so a host's main destroys it last
    auto embedding = std::make_unique<QtEmbedding>();
    TextureRegistrar& textures = embedding->engine().textures();
    auto texture = std::make_shared<testing::TestTexture>();
    texture->publish(testing::solidFrame(8, 4, 9));
    const std::int64_t id = textures.registerTexture(texture);
    auto* widget = new TextureWidget(textures, window.get());
    window->setCentralWidget(widget);
    widget->setTextureId(id);
    ASSERT_TRUE(widget->currentFrame());

    embedding.reset();
    widget->setTextureId(id + 1);  // the registrar is gone: ignored
    EXPECT_EQ(widget->textureId(), id);
    window.reset();  // deletes the widget, which must not reach the freed registrar
}

TEST(QtTeardown, AUiMessageStillQueuedWhenTheEmbeddingEndsNeitherKeepsNorBreaksTheGuiLoop) {
    std::weak_ptr<QtEventLoop> guiLoop;
    {
        QtEmbedding embedding;
        guiLoop = embedding.guiLoop();
        MethodChannel host(embedding.engine().platformMessenger(), "KivoEmbeded");
        MethodChannel ui(embedding.engine().uiMessenger(), "KivoEmbeded");
        int handled = 0;
        ui.setMethodCallHandler([&](const MethodCall&, MethodResult) { ++handled; });
        // A host event sent from the platform thread waits on the GUI loop, which gets no turn before the
        // end.
        std::promise<void> sent;
        embedding.engine().platformLoop()->post([&] {
            host.invokeMethod("onDeviceListChanged", Value::List{});
            sent.set_value();
        });
        sent.get_future().wait();
        EXPECT_EQ(handled, 0);
    }
    EXPECT_TRUE(guiLoop.expired());  // nothing queued keeps the loop past the embedding
    // Whatever Qt still holds for the loop is harmless now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST(QtTeardown, ATaskThatReleasesTheLastReferenceToTheGuiLoopLetsTheRestOfTheBatchRun) {
    std::shared_ptr<QtEventLoop> loop = QtEventLoop::create();
    std::weak_ptr<QtEventLoop> watched = loop;
    std::vector<int> ran;
    loop->post([&] {
        ran.push_back(1);
        loop.reset();  // from inside the loop's own drain
    });
    loop->post([&] { ran.push_back(2); });
    loop->postDelayed(1ms, [&] { ran.push_back(3); });  // its timer goes with the loop
    testing::QtRunner runner;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (watched.expired()) runner.quit();
    });
    poll.start(1);
    ASSERT_TRUE(runner.run());
    QTimer::singleShot(20ms, [&] { runner.quit(); });  // a few more turns: nothing of the loop runs
    ASSERT_TRUE(runner.run());
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_FALSE(loop);
}

// A coroutine two Task frames deep, each frame holding a share of `held` (a parameter, so in the frame), that
// ends awaiting `step`.
enum class Step { Call, Sleep };

Task<bool> awaitStep(MethodChannel channel, Step step, [[maybe_unused]] std::shared_ptr<int> held) {
    if (step == Step::Sleep) {
        const bool slept = co_await sleepFor(1h);
        co_return slept;
    }
    const MethodResponse response = co_await channel.call("hold");
    co_return response.isSuccess();
}

Task<void> awaitChain(MethodChannel channel, Step step, std::shared_ptr<int> held, bool* ended) {
    const bool ok = co_await awaitStep(channel, step, held);
    static_cast<void>(ok);
    *ended = true;
}

// What the platform side does with a call it took and held: drop it unanswered, or answer it (the answer
// handing over a reference, as a decoded frame hands over its textures).
enum class Held {
    DroppedBeforeTheEnd,   // let go of unanswered while the embedding still runs
    DroppedAfterTheEnd,    // let go of unanswered on the GUI thread once the embedding is gone
    AnsweredBeforeTheEnd,  // answered at once: the answer is still queued when the GUI loop ends
    AnsweredAfterTheEnd,   // answered from the host's own thread once the embedding is gone (a decoder's
                           // worker finishing its read during the close)
};

struct PendingCase {
    const char* name;
    Step step;
    Held held;
    bool topHeld;  // the test keeps the chain's Task instead of detaching it
};

// Nothing answers a call or ends a sleep once the GUI loop is gone: the frames still waiting are freed, with
// everything they hold, and none of them resumes. An answer that never reached its caller gives back what it
// handed over, once.
TEST(QtTeardown, CoroutinesStillWaitingWhenTheEmbeddingEndsAreFreedWithoutResuming) {
    const PendingCase cases[] = {
        {"call, answer dropped before the end", Step::Call, Held::DroppedBeforeTheEnd, false},
        {"call, answer dropped after the end", Step::Call, Held::DroppedAfterTheEnd, false},
        {"sleep", Step::Sleep, Held::DroppedAfterTheEnd, false},
        {"call, chain kept by its Task", Step::Call, Held::DroppedBeforeTheEnd, true},
        {"call, answered but still queued at the end", Step::Call, Held::AnsweredBeforeTheEnd, false},
        {"call, answered from another thread after the end", Step::Call, Held::AnsweredAfterTheEnd, false},
        {"call, answered after the end, chain kept by its Task", Step::Call, Held::AnsweredAfterTheEnd, true},
    };
    for (const PendingCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MethodResult> heldAfter;  // outlives the embedding
        std::weak_ptr<int> watched;
        bool ended = false;
        std::atomic<int> givenBack{0};
        const auto answer = [&givenBack](const MethodResult& result) {
            result.respond(MethodResponse::success(Value(1)), [&givenBack] { ++givenBack; });
        };
        std::optional<Task<void>> kept;
        {
            QtEmbedding embedding;
            std::vector<MethodResult> heldBefore;  // goes before the embedding
            std::vector<MethodResult>& held = c.held == Held::DroppedBeforeTheEnd ? heldBefore : heldAfter;
            std::promise<void> arrived;
            MethodChannel platform(embedding.engine().platformMessenger(), "pending");
            platform.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
                // Platform thread; the GUI thread waits below, so an answer given here stays queued.
                if (c.held == Held::AnsweredBeforeTheEnd) answer(result);
                held.push_back(std::move(result));
                arrived.set_value();
            });
            MethodChannel ui(embedding.engine().uiMessenger(), "pending");
            auto share = std::make_shared<int>(1);
            watched = share;
            Task<void> chain = awaitChain(ui, c.step, std::move(share), &ended);
            if (c.topHeld)
                kept.emplace(std::move(chain));
            else
                std::move(chain).detach();
            if (c.step == Step::Call) arrived.get_future().wait();
            ASSERT_FALSE(watched.expired());
        }
        if (c.held == Held::AnsweredAfterTheEnd) std::thread([&] { answer(heldAfter.front()); }).join();
        heldAfter.clear();
        EXPECT_FALSE(ended);
        const bool answered = c.held == Held::AnsweredBeforeTheEnd || c.held == Held::AnsweredAfterTheEnd;
        EXPECT_EQ(givenBack.load(), answered ? 1 : 0) << "what an undelivered answer hands over";
        if (c.topHeld) {
            EXPECT_FALSE(watched.expired()) << "the Task still holds the chain";
            kept.reset();
        }
        EXPECT_TRUE(watched.expired()) << "the waiting frames were left behind";
    }
}

}  // namespace
}  // namespace embedder
