// The per-thread render manager: one instance per thread with its own UI-thread mark, and the preview thread
// it holds (start, poke, stop, replace) with the real icon and the real 30 ms rhythm.
#include <gtest/gtest.h>

#include <thread>

#include "embedder/worker_thread.h"
#include "render/preview_thread.h"
#include "render/render_manager.h"
#include "render_test_support.h"

namespace {

using namespace cutloom;
using namespace rendertest;
using embedder::Task;
using std::chrono::milliseconds;

[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new MediaCoreEnvironment);

int linesIn(const std::string& output, const std::string& line) {
    int count = 0;
    for (std::size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1))
        ++count;
    return count;
}

// Resumes once every worker thread of the process has ended (a replaced preview ends in the background).
Task<void> allWorkersEnded() {
    while (embedder::WorkerThread::runningThreads() != 0) {
        const bool slept = co_await embedder::sleepFor(milliseconds(5));
        static_cast<void>(slept);
    }
}

TEST(RenderManager, EachThreadHasItsOwnInstanceMarkedOnlyWhereStartUpMarksIt) {
    std::thread([] {
        RenderManager& manager = RenderManager::instance();
        EXPECT_EQ(&RenderManager::instance(), &manager) << "one instance per thread";
        EXPECT_FALSE(manager.isUiThread());
        manager.markUiThread();
        EXPECT_TRUE(RenderManager::instance().isUiThread());
    }).join();
    std::thread([] {
        EXPECT_FALSE(RenderManager::instance().isUiThread()) << "another thread's mark is not this one's";
        EXPECT_FALSE(RenderManager::instance().hasPreview());
    }).join();
}

class RenderManagerPreview : public MediaCoreTest {
  protected:
    LoopRunner runner_;
};

TEST_F(RenderManagerPreview, WithoutAPreviewThreadPokesAndStopsDoNothing) {
    RenderManager& manager = RenderManager::instance();
    ASSERT_FALSE(manager.hasPreview());
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(runner_.runTask([&]() -> Task<void> {
        manager.notifyRealTimePreview();
        co_await manager.stopPreview();
    }));
    EXPECT_EQ(linesIn(::testing::internal::GetCapturedStdout(), "PreviewThread onExit"), 0);
    EXPECT_FALSE(manager.hasPreview());
    EXPECT_EQ(embedder::WorkerThread::runningThreads(), 0);
}

TEST_F(RenderManagerPreview, StartPokeAndStopThePreviewThread) {
    RenderManager& manager = RenderManager::instance();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(runner_.runTask([&]() -> Task<void> {
        manager.startPreview();
        EXPECT_TRUE(manager.hasPreview());
        EXPECT_EQ(embedder::WorkerThread::runningThreads(), 1);
        for (int i = 0; i < 10; ++i) {  // pokes before and after the thread is ready
            manager.notifyRealTimePreview();
            const bool slept = co_await embedder::sleepFor(milliseconds(10));
            static_cast<void>(slept);
        }
        co_await manager.stopPreview();
        EXPECT_FALSE(manager.hasPreview());
        EXPECT_EQ(embedder::WorkerThread::runningThreads(), 0) << "stop resumes after the thread has ended";
    }));
    EXPECT_EQ(linesIn(::testing::internal::GetCapturedStdout(), "PreviewThread onExit\n"), 1);
}

// Starting again while a preview thread is held never leaves two threads drawing: the old one is stopped in
// the background and its end is reported once.
TEST_F(RenderManagerPreview, StartingAgainStopsTheHeldThreadInTheBackground) {
    RenderManager& manager = RenderManager::instance();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(runner_.runTask([&]() -> Task<void> {
        manager.startPreview();
        manager.startPreview();
        EXPECT_EQ(embedder::WorkerThread::runningThreads(), 2);
        const bool slept = co_await embedder::sleepFor(milliseconds(50));
        static_cast<void>(slept);
        co_await manager.stopPreview();
        co_await allWorkersEnded();
        EXPECT_FALSE(manager.hasPreview());
    }));
    EXPECT_EQ(linesIn(::testing::internal::GetCapturedStdout(), "PreviewThread onExit\n"), 2);
}

// The App's shutdown entry cannot await: shutdownPreview() ends every preview thread of the manager at once,
// also one replaced by a newer start and one whose stopPreview() still waits for its end (a coroutine frame
// that holds a handle would keep its thread past the shutdown, and the GUI loop that would resume it turns no
// more after the shutdown entry). The stops in flight still resume afterwards.
TEST_F(RenderManagerPreview, ShutdownEndsThePreviewThreadsThatAreBeingStopped) {
    RenderManager& manager = RenderManager::instance();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(runner_.runTask([&]() -> Task<void> {
        manager.startPreview();
        manager.startPreview();  // the first one is stopped in the background
        Task<void> stopping = manager.stopPreview();
        EXPECT_EQ(embedder::WorkerThread::runningThreads(), 2);
        manager.shutdownPreview();
        EXPECT_EQ(embedder::WorkerThread::runningThreads(), 0) << "a preview thread outlived the shutdown";
        EXPECT_FALSE(manager.hasPreview());
        co_await std::move(stopping);
        manager.startPreview();  // a later start still works and its stop is its own
        co_await manager.stopPreview();
        EXPECT_FALSE(manager.hasPreview());
        co_await allWorkersEnded();
    }));
    ::testing::internal::GetCapturedStdout();
}

// The preview thread's own manager is not the GUI thread's and is never marked.
TEST_F(RenderManagerPreview, ThePreviewThreadsOwnManagerIsUnmarked) {
    RenderManager& gui = RenderManager::instance();
    gui.markUiThread();
    std::atomic<bool> seenMarked{true};
    std::atomic<RenderManager*> seenInstance{nullptr};
    PreviewThread::Options options;
    options.bindMediaCore = [&] {
        seenMarked = RenderManager::instance().isUiThread();
        seenInstance = &RenderManager::instance();
        nimbic::NimbicCore::ensureInitialized();
    };
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(runner_.runTask([&]() -> Task<void> {
        PreviewThread preview(options);
        preview.start();
        co_await preview.stop();
    }));
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(seenMarked.load());
    EXPECT_NE(seenInstance.load(), &gui);
    EXPECT_TRUE(gui.isUiThread());
}

}  // namespace
