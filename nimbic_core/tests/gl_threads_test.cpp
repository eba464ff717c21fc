// The one GL context moving between threads: frame steps on one thread while others create, update and
// delete textures and constant buffers, or batch changes under the engine lock.

#include <gtest/gtest.h>

#include <EGL/egl.h>

#include <atomic>
#include <thread>

#include "gl_test_support.h"
#include "graphics/graphics_item.h"
#include "graphics/graphics_view.h"
#include "recording_logger.h"

namespace {

using gltest::Full;
using gltest::Rect;
using gltest::RectsDraw;

// Three threads share one context here: one runs frame steps, one creates and destroys textures
// and buffers, one swaps the draw list. The scene is plain white throughout, so the result doesn't
// depend on how the threads interleave, and a picture that differs points to lost or mixed GL
// state.
TEST(GlThreadsTest, TexturesAreMadeOnOtherThreadsWhileFramesRun) {
    ScopedRecordingLogger log;
    auto device = gltest::MakeDevice();
    ASSERT_TRUE(device) << "no EGL context on this machine";
    GraphicsContextEGL* context = device->context();

    const uint8_t white[4] = {255, 255, 255, 255};
    std::unique_ptr<GraphicsTexture> picture(gltest::SolidTexture(device.get(), 8, 8, white));
    std::unique_ptr<GraphicsScene> scene(device->CreateScene(128, 72));
    ASSERT_TRUE(picture && scene);
    RectsDraw draw(context, 128, 72);
    draw.Set({Rect{"rgba", picture.get(), nullptr, Full(128, 72)}});
    scene->Attach(&draw);
    scene->AddRef();
    std::unique_ptr<GraphicsView> view(device->CreateView(InternalWindowInfo{}, 64, 36));
    ASSERT_TRUE(view);
    view->Attach(nullptr);
    std::unique_ptr<GraphicsOutputRaw> output(device->CreateOutputRaw(scene.get(), 128, 72));
    ASSERT_TRUE(output);
    gltest::RawSink sink(GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12);

    constexpr int kFrames = 40;
    // Keeps the other two loops going for as long as frames run; the frame thread clears it after
    // its last step.
    std::atomic<bool> rendering{true};
    std::atomic<int> made{0};
    std::thread frames([&] {
        device->InitThreadContext();
        output->Attach(&sink, true);  // an output runs in the steps of the thread that attached it
        for (int n = 0; n < kFrames; ++n) {
            device->TickSource(0, 0);
            device->HandleFilter();
            device->OutputFrame(static_cast<uint64_t>(n), 1);
            device->DrawDisplay();
        }
        device->UninitThreadContext();
        rendering = false;
    });
    // A decoding thread turning pictures into textures, as the host does.
    std::thread uploads([&] {
        std::vector<uint8_t> bytes(64 * 48 * 4, 200);
        // The second condition matters when the 40 frames finish early: the loop goes on until ten
        // textures are made, so the count checked at the end doesn't depend on scheduling.
        while (rendering || made < 10) {
            // Texture and buffer are both destroyed at the end of each pass, so deletions compete
            // with the frame steps as well as creations and updates.
            std::unique_ptr<GraphicsTexture> texture(device->CreateTexture(GRAPHICS_FORMAT_RGBA, 64, 48));
            if (!texture) continue;
            texture->Update(bytes.data(), 64 * 4);
            std::unique_ptr<GraphicsConstantBuffer> buffer(device->CreateConstantBuffer(16, bytes.data()));
            if (buffer) buffer->Update(bytes.data(), 16);
            made++;
        }
    });
    // The UI thread batching scene changes between frame steps.
    std::thread batches([&] {
        while (rendering) {
            device->EnterThreadContext();
            // Set swaps the list under the mutex that Draw holds while drawing, so a frame sees
            // one whole list. The new list equals the old one, which keeps the expected picture
            // the same.
            draw.Set({Rect{"rgba", picture.get(), nullptr, Full(128, 72)}});
            device->LeaveThreadContext();
            // Gives the other threads a chance to take the engine lock before the next batch.
            std::this_thread::yield();
        }
    });
    frames.join();
    uploads.join();
    batches.join();

    const auto pictures = sink.pictures();
    // One picture per step, counted before the output is detached, so a skipped or doubled
    // delivery fails here.
    ASSERT_EQ(pictures.size(), static_cast<size_t>(kFrames));
    // Samples luma at row 36, column 64, the middle of the 128x72 picture. White in video range is
    // 16 + 219 = 235, with 1 allowed for rounding.
    for (const auto& p : pictures)
        ASSERT_NEAR(p.At(0, 36, 64), 235, 1);
    EXPECT_GE(made.load(), 10);
    for (const auto& [level, text] : log->lines()) {
        EXPECT_LT(level, Logger::Level::Warn) << text;  // no EGL failure, no GL error
    }
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT) << "no thread keeps the context";

    // Locals are destroyed in reverse order, so the sink and the draw callback go before the
    // output and the scene that point to them; detaching first ends that use.
    output->Detach();
    view->Detach();
    scene->Detach();
}

// Records whether the engine's GL context was current on the calling thread when it ran.
class ContextProbe : public GraphicsItem::TickCallback, public GraphicsScene::DrawCallback {
  public:
    explicit ContextProbe(GraphicsContextEGL* context) : context_(context) {}
    void OnTick() override { Record(); }
    void Draw() override { Record(); }
    static void Task(void* self) { static_cast<ContextProbe*>(self)->Record(); }
    void Record() {
        runs++;
        // Once false, the flag stays false, so a single run without the context is enough to fail
        // the test.
        current &= eglGetCurrentContext() == context_->egl_context();
    }
    int runs = 0;
    bool current = true;

  private:
    GraphicsContextEGL* const context_;
};

TEST(GlThreadsTest, FrameStepsRunWithTheContextCurrentAndLeaveNoneBehind) {
    auto device = gltest::MakeDevice();
    ASSERT_TRUE(device) << "no EGL context on this machine";
    ContextProbe probe(device->context());
    GraphicsItem item(device->context());
    item.Attach(&probe);
    std::unique_ptr<GraphicsScene> scene(device->CreateScene(16, 16));
    ASSERT_TRUE(scene);
    scene->Attach(&probe);
    scene->AddRef();
    device->QueueTask(&ContextProbe::Task, &probe);

    // Starts as true, so the check passes only if the step thread really cleared it.
    bool left_current = true;
    std::thread step([&] {
        device->TickSource(0, 0);
        device->OutputFrame(0, 1);
        device->DoTask();
        // EGL reports the current context per calling thread, so this has to be asked on the step
        // thread itself, after its last step.
        left_current = eglGetCurrentContext() != EGL_NO_CONTEXT;
    });
    // The probe's fields and left_current are plain variables; the join is what makes reading them
    // here free of a data race.
    step.join();
    // One run each from the item's tick, the scene's draw and the queued task.
    EXPECT_EQ(probe.runs, 3);
    EXPECT_TRUE(probe.current);
    EXPECT_FALSE(left_current);
    // The context is free for the next thread.
    EXPECT_EQ(device->context()->BindContext(), 1);
    device->context()->UnbindContext();

    scene->Detach();
    item.Detach();
}

}  // namespace
