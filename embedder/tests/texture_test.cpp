// The texture registrar: ids, frame notifications that never wait for the UI loop, unregistering.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "embedder/texture_registrar.h"
#include "support/loop_runner.h"
#include "support/test_texture.h"

namespace embedder {
namespace {

using testing::TestTexture;

TEST(TextureRegistrar, IdsStartAtOneAndAreNeverReused) {
    testing::LoopRunner runner;
    TextureRegistrar registrar(runner.loop());
    EXPECT_EQ(registrar.registerTexture(nullptr), 0);
    auto first = std::make_shared<TestTexture>();
    EXPECT_EQ(registrar.registerTexture(first), 1);
    EXPECT_EQ(registrar.registerTexture(std::make_shared<TestTexture>()), 2);
    EXPECT_EQ(registrar.texture(1), first);
    EXPECT_TRUE(registrar.unregisterTexture(1));
    EXPECT_FALSE(registrar.unregisterTexture(1));
    EXPECT_FALSE(registrar.unregisterTexture(0));
    EXPECT_EQ(registrar.texture(1), nullptr);
    EXPECT_FALSE(registrar.markFrameAvailable(1));
    EXPECT_EQ(registrar.registerTexture(first), 3);
    EXPECT_EQ(registrar.addFrameListener(1, [] {}), 0);
}

TEST(TextureRegistrar, AProducerNeverWaitsForABusyUiLoopAndTheNewestFrameArrives) {
    testing::LoopRunner runner;
    TextureRegistrar registrar(runner.loop());
    auto texture = std::make_shared<TestTexture>();
    const std::int64_t id = registrar.registerTexture(texture);
    int notifications = 0;
    std::shared_ptr<const PixelBuffer> shown;
    std::atomic<bool> producerDone{false};
    std::thread producer;
    ASSERT_TRUE(runner.run([&] {
        registrar.addFrameListener(id, [&] {
            ++notifications;
            shown = texture->copyPixelBuffer();
            if (shown && shown->bytes[0] == 200) runner.finish();
        });
        producer = std::thread([&] {
            for (int frame = 1; frame <= 200; ++frame) {
                texture->publish(testing::solidFrame(8, 4, static_cast<std::uint8_t>(frame)));
                EXPECT_TRUE(registrar.markFrameAvailable(id));
            }
            producerDone = true;
        });
        // The UI loop stays busy until the producer is through: a producer that waited for it would hang
        // here.
        while (!producerDone)
            std::this_thread::yield();
    }));
    producer.join();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->bytes[0], 200);
    EXPECT_GE(notifications, 1);
    EXPECT_LE(notifications, 2);  // 200 marks while the loop was busy coalesce
}

TEST(TextureRegistrar, RemovedListenersAndUnregisteredTexturesHearNothing) {
    testing::LoopRunner runner;
    TextureRegistrar registrar(runner.loop());
    auto texture = std::make_shared<TestTexture>();
    const std::int64_t id = registrar.registerTexture(texture);
    int kept = 0;
    int removed = 0;
    ASSERT_TRUE(runner.run([&] {
        registrar.addFrameListener(id, [&] { ++kept; });
        registrar.removeFrameListener(registrar.addFrameListener(id, [&] { ++removed; }));
        registrar.markFrameAvailable(id);
        runner.loop()->post([&] {
            registrar.markFrameAvailable(id);
            registrar.unregisterTexture(id);  // the queued notification finds no texture
            runner.loop()->post([&] { runner.finish(); });
        });
    }));
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(removed, 0);
}

// Listeners that change the listener list while a notification runs: a removed listener is never called
// again (its target may be gone already), a listener added meanwhile waits for the next notification.
TEST(TextureRegistrar, ListenersRemovedDuringANotificationAreNeverCalledAgain) {
    testing::LoopRunner runner;
    TextureRegistrar registrar(runner.loop());
    const std::int64_t id = registrar.registerTexture(std::make_shared<TestTexture>());
    // What the second listener updates, destroyed by the first one, as a widget deleted by its neighbour.
    auto target = std::make_unique<int>(0);
    int* const targetSeen = target.get();
    int firstCalls = 0;
    int secondCalls = 0;
    int addedCalls = 0;
    std::int64_t firstKey = 0;
    std::int64_t secondKey = 0;
    ASSERT_TRUE(runner.run([&] {
        firstKey = registrar.addFrameListener(id, [&] {
            ++firstCalls;
            registrar.removeFrameListener(secondKey);
            target.reset();
            registrar.removeFrameListener(firstKey);  // itself, while it runs
            registrar.addFrameListener(id, [&] {
                if (++addedCalls == 1) runner.finish();
            });
        });
        secondKey = registrar.addFrameListener(id, [targetSeen, &secondCalls] {
            ++secondCalls;
            ++*targetSeen;
        });
        registrar.markFrameAvailable(id);
        runner.loop()->post([&] {
            EXPECT_EQ(addedCalls, 0);  // added during the first notification: not called by it
            registrar.markFrameAvailable(id);
        });
    }));
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(addedCalls, 1);
    EXPECT_FALSE(target);
}

}  // namespace
}  // namespace embedder
