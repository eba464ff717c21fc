// The preview thread and the pictures a cursor move brings: the real host decoders in-process, a video clip
// made with the ffmpeg command line, the GUI thread's render manager holding a real preview thread whose
// ticks are counted (each tick's wait asks the GUI thread, which looks at the project meanwhile) and whose
// media core calls are counted. A cursor moved without a poke (as the ruler and the keys move it) gets its
// pictures from the decoders some ticks later; the thread draws them as they come (with these waits, as the
// next tick begins) instead of at its next idle draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "clients_tools.h"
#include "controller/playback_controller.h"
#include "controller_test_support.h"
#include "drawable/edit_project.h"
#include "drawable/edit_track.h"
#include "drawable/edit_video_slice.h"
#include "embedder/message_port.h"
#include "embeded_plugin/embeded_plugin.h"
#include "nimbic/gs_item.h"
#include "render/render_manager.h"
#include "render_test_support.h"
#include "support/temp_dir.h"
#include "undo/add_slice_change.h"
#include "undo/change_stack.h"

namespace {

using namespace playtest;
using embedder::MessagePort;
using embedder::SendPort;
using embedder::Task;
using embedder::Value;
using embedder::WorkerContext;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

// One tick's wait: the GUI thread hears the tick, looks and acts, then answers.
Task<bool> askGuiThread(SendPort ticks, WorkerContext& context) {
    rendertest::CoreCalls& calls = rendertest::coreCalls();
    const int tick = calls.tick.load();
    const std::optional<Value> answer = co_await ticks.request(Value(tick));
    calls.tick = tick + 1;
    co_return answer.has_value() && !context.exitRequested();
}

Task<std::optional<MediaInfo>> probe(std::string path) {
    co_return co_await EmbededPlugin::parseMediaInfo(std::move(path));
}

class PreviewPokes : public modeltest::MediaCoreTest {
  protected:
    static void SetUpTestSuite() {
        clip_ = (folder().path() / "clip.mp4").string();
        clipMade_ = clients_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=3",
                                          "-c:v", "libx264", "-g", "60", "-pix_fmt", "yuv420p", clip_});
    }
    void SetUp() override {
        MediaCoreTest::SetUp();
        if (IsSkipped()) return;
        if (!clipMade_) GTEST_SKIP() << "the ffmpeg command line could not make the clip";
        rendertest::coreCalls().reset();
        host_ = std::make_unique<QtHost>();
        project_ = std::make_unique<EditProject>(playbackControllerFactory());
    }
    void TearDown() override {
        project_.reset();
        runFor(200ms);  // the host's answers to the last calls arrive
        host_.reset();
        MediaCoreTest::TearDown();
    }
    static host_test::TempDir& folder() {
        static host_test::TempDir dir;
        return dir;
    }

    static inline std::string clip_;
    static inline bool clipMade_ = false;
    std::unique_ptr<QtHost> host_;
    std::unique_ptr<EditProject> project_;
};

TEST_F(PreviewPokes, PicturesThatArriveAfterACursorMoveAreDrawnAsTheyCome) {
    std::optional<std::optional<MediaInfo>> info;
    [](std::optional<std::optional<MediaInfo>>& out,
       std::string path) -> Task<void> { out = co_await probe(std::move(path)); }(info, clip_).detach();
    ASSERT_TRUE(runUntil([&] { return info.has_value(); }, 30s));
    ASSERT_TRUE(*info) << "the host did not probe the clip";
    // The slice starts at 1 s: with the cursor at 0 its item shows nothing.
    auto slice = std::make_shared<EditVideoSlice>(2000, **info, QString::fromStdString(clip_), 1000);
    ChangeStack::instance().add(std::make_unique<AddSliceChange>(
        *project_, project_->getTypeTracks(EditTrackType::video).front(), slice));
    const nimbic::GsItem* item = slice->gsItem();
    ASSERT_NE(item, nullptr);
    ASSERT_FALSE(item->isVisible());

    // Tick 10 moves the cursor into the slice, as the ruler does (no poke); the first tick that finds the
    // item showing is noted, and ten ticks later the thread is stopped.
    constexpr int kMoveAt = 10;
    std::optional<int> shownAt;
    bool stopping = false;
    bool stopped = false;
    MessagePort ticks(GuiThreadEnvironment::loop(), [&](Value message, embedder::MessageReply reply) {
        const int tick = static_cast<int>(message.asInt());
        if (tick == kMoveAt) project_->setPreviewPts(1500);
        if (!shownAt && tick > kMoveAt && item->isVisible()) shownAt = tick;
        if (shownAt && tick >= *shownAt + 10 && !stopping) {
            stopping = true;
            [](bool& done) -> Task<void> {
                co_await RenderManager::instance().stopPreview();
                done = true;
            }(stopped)
                                  .detach();
        }
        reply.send(Value());
    });
    PreviewThread::Options options;
    options.bindMediaCore = rendertest::bindCountingCoreCalls;
    options.wait = [port = ticks.sendPort()](WorkerContext& context, PreviewLoop::Clock::time_point) {
        return askGuiThread(port, context);
    };
    ::testing::internal::CaptureStdout();
    RenderManager::instance().startPreview(options);
    const bool ended = runUntil([&] { return stopped; }, 60s);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended) << "the preview thread did not end";
    ASSERT_TRUE(shownAt.has_value()) << "the slice's picture never arrived";
    ASSERT_GT(*shownAt, kMoveAt + 3) << "the picture came before an idle tick";

    const std::vector<int> draws = rendertest::coreCalls().draws();
    EXPECT_EQ(std::count(draws.begin(), draws.end(), *shownAt + 1), 1)
        << "the picture that arrived during tick " << *shownAt << " is drawn once as the next tick begins";
    rendertest::coreCalls().expectAllReleased();
}

}  // namespace
