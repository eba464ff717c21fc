/*
 * Checks the generic view, scene, filter, texture, constant buffer and tick item without a GPU
 * backend. The drawable ones share one pattern: a callback is attached, Draw forwards to it, and
 * Detach must wait until a running draw is over, which a blocking callback and two threads make
 * observable. Other tests cover when a resize takes effect, the scene's use count, registration of
 * items for the context's tick step, and the warnings of the operations that have no generic
 * implementation.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "graphics/graphics_constant_buffer_impl.h"
#include "graphics/graphics_context_impl.h"
#include "graphics/graphics_filter_impl.h"
#include "graphics/graphics_item.h"
#include "graphics/graphics_scene_impl.h"
#include "graphics/graphics_texture_impl.h"
#include "graphics/graphics_view_impl.h"
#include "recording_logger.h"

namespace {

// Exposes the size of the current draw, which backends read while drawing.
class ProbeView : public GraphicsViewImpl {
  public:
    using GraphicsViewImpl::GraphicsViewImpl;
    // The draw size is kept apart from width() and height(), and the test needs both to show when
    // one catches up with the other.
    unsigned drawn_width() const { return draw_width_; }
    unsigned drawn_height() const { return draw_height_; }
    Color color() const { return background_color(); }
};

// A single Draw overrides the method of all three interfaces, so the same object can be attached
// to a view, a scene or a filter.
class CountingDraw : public GraphicsView::DrawCallback,
                     public GraphicsScene::DrawCallback,
                     public GraphicsFilter::DrawCallback {
  public:
    void Draw() override { draws++; }
    std::atomic<int> draws{0};
};

// A draw callback that blocks until released, to hold a draw open on one thread.
class GateDraw : public GraphicsView::DrawCallback,
                 public GraphicsScene::DrawCallback,
                 public GraphicsFilter::DrawCallback {
  public:
    // Announces that the draw has begun, then waits. The wait gives up the mutex, so WaitEntered
    // and Open can take it while the draw is held open.
    void Draw() override {
        std::unique_lock<std::mutex> lock(mutex_);
        entered_ = true;
        cond_.notify_all();
        cond_.wait(lock, [&] { return open_; });
    }
    // Tests the flag and not just the signal, so it also returns when Draw was entered before this
    // call.
    void WaitEntered() {
        std::unique_lock<std::mutex> lock(mutex_);
        cond_.wait(lock, [&] { return entered_; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cond_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable cond_;
    bool entered_ = false;
    bool open_ = false;
};

TEST(GraphicsViewImplTest, ResizeShowsAtOnceAndDrawsAtTheLastSize) {
    ProbeView view(320, 240);
    EXPECT_EQ(view.drawn_width(), 320u);
    // Neither size is drawn before the next Draw. Two resizes in a row show that just the last one
    // counts: the draw size goes from 320 to 800 and skips 640.
    view.Resize(640, 360);
    view.Resize(800, 600);
    EXPECT_EQ(view.width(), 800u);
    EXPECT_EQ(view.height(), 600u);
    EXPECT_EQ(view.drawn_width(), 320u);  // takes effect at the next draw

    CountingDraw callback;
    view.Attach(&callback);
    view.Draw();
    EXPECT_EQ(callback.draws.load(), 1);
    EXPECT_EQ(view.drawn_width(), 800u);
    EXPECT_EQ(view.drawn_height(), 600u);

    // Drawing without a callback is allowed and does nothing, so the count stays at 1.
    view.Detach();
    view.Draw();
    EXPECT_EQ(callback.draws.load(), 1);

    EXPECT_EQ(view.color().a, 1.0f);
    view.SetBackgroundColor(1.0f, 0.5f, 0.25f, 0.0f);
    EXPECT_EQ(view.color().g, 0.5f);
    EXPECT_EQ(view.frame_buffer_texture(), nullptr);
}

// Detach on one thread returns only after a draw running on another has finished.
template <class Object>
void ExpectDetachWaitsForDraw(Object& object) {
    GateDraw gate;
    object.Attach(&gate);
    std::thread drawer([&] { object.Draw(); });
    // The draw must be inside the callback before Detach is tried. If Detach came first, the
    // callback would never be entered and this wait would not end.
    gate.WaitEntered();
    std::atomic<bool> detached{false};
    std::thread detacher([&] {
        object.Detach();
        detached = true;
    });
    // Gives the detaching thread time to get into Detach. The flag can be set by now only if
    // Detach returned while the draw was still open.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(detached.load());
    // Has to come before the joins, since the drawing thread waits for the gate and the detaching
    // thread waits for the draw.
    gate.Open();
    drawer.join();
    detacher.join();
    EXPECT_TRUE(detached.load());
    object.Draw();  // detached: the gate is not entered again (it would block)
}

TEST(GenericObjectsTest, DetachWaitsForARunningDraw) {
    ProbeView view(16, 16);
    ExpectDetachWaitsForDraw(view);
    GraphicsSceneImpl scene(16, 16);
    ExpectDetachWaitsForDraw(scene);
    GraphicsFilterImpl filter(16, 16);
    ExpectDetachWaitsForDraw(filter);
}

TEST(GraphicsSceneImplTest, UseCountIsSeparateFromLifetime) {
    GraphicsSceneImpl scene(1920, 1080);
    EXPECT_EQ(scene.width(), 1920u);
    EXPECT_EQ(scene.height(), 1080u);
    EXPECT_FALSE(scene.HasRef());
    // AddRef and ReleaseRef return the count after the change. Reaching 0 just marks the scene as
    // unused; the object lives on the stack and is used further below.
    EXPECT_EQ(scene.AddRef(), 1u);
    EXPECT_TRUE(scene.HasRef());
    EXPECT_EQ(scene.AddRef(), 2u);
    EXPECT_EQ(scene.ReleaseRef(), 1u);
    EXPECT_EQ(scene.ReleaseRef(), 0u);
    EXPECT_FALSE(scene.HasRef());

    CountingDraw callback;
    // Drawn before a callback is attached, so it adds nothing and the count afterwards is 1.
    scene.Draw();
    scene.Attach(&callback);
    scene.Draw();
    EXPECT_EQ(callback.draws.load(), 1);
    EXPECT_EQ(scene.texture(), nullptr);
}

class CountingTick : public GraphicsItem::TickCallback {
  public:
    void OnTick() override { ticks++; }
    int ticks = 0;
};

TEST(GraphicsItemTest, AttachWithoutContextOnlyStoresTheCallback) {
    // A null context is accepted: Attach then has nothing to register with, and the item ticks
    // when Tick is called directly.
    GraphicsItem item(nullptr);
    CountingTick tick;
    item.Tick();
    item.Attach(&tick);
    item.Tick();
    EXPECT_EQ(tick.ticks, 1);
    item.Detach();
    item.Tick();
    EXPECT_EQ(tick.ticks, 1);
}

TEST(GraphicsItemTest, AttachRegistersWithTheContextForTheTickStep) {
    GraphicsContextImpl context;
    GraphicsItem item(&context);
    EXPECT_EQ(item.context(), &context);
    CountingTick tick;
    // Constructing an item with a context does not register it. The step reaches it after Attach,
    // so the count is still 0.
    context.TickSource();
    EXPECT_EQ(tick.ticks, 0);
    item.Attach(&tick);
    // Attaching twice still gives one tick for each TickSource call, so the count is 1 and not 2.
    item.Attach(&tick);  // registered once
    context.TickSource();
    EXPECT_EQ(tick.ticks, 1);
    item.Detach();
    context.TickSource();
    EXPECT_EQ(tick.ticks, 1);
}

TEST(GenericObjectsTest, FilterAndTextureKeepTheirState) {
    GraphicsFilterImpl filter(320, 240);
    filter.Resize(640, 480);
    EXPECT_EQ(filter.width(), 640u);
    EXPECT_EQ(filter.height(), 480u);

    // A width of 0 is raised to 1 while the height of 5 is kept, giving a 1 by 5 texture.
    GraphicsTextureImpl texture(0, 5);
    EXPECT_EQ(texture.width(), 1u);  // both sides at least 1
    EXPECT_EQ(texture.height(), 5u);
    EXPECT_EQ(texture.rotation(), 0.0f);
    texture.SetRotation(1.5f);
    EXPECT_EQ(texture.rotation(), 1.5f);
    // The generic texture has nothing to bind, and reports this through its return value.
    EXPECT_FALSE(texture.BindShaderResource(0));
    EXPECT_FALSE(texture.BindRenderTarget());
    EXPECT_FALSE(texture.BindReadFrameBuffer());
}

TEST(GenericObjectsTest, PlaceholdersWarnWithTheirTexts) {
    ScopedRecordingLogger rec;
    ProbeView view(1, 1);
    EXPECT_FALSE(view.BindRenderTarget());
    view.UnbindRenderTarget();
    GraphicsFilterImpl filter(1, 1);
    EXPECT_EQ(filter.texture(), nullptr);
    GraphicsTextureImpl texture(1, 1);
    EXPECT_EQ(texture.native_obj(), nullptr);
    GraphicsConstantBufferImpl buffer;
    buffer.Update(nullptr, 0);
    // Returns false without logging, so it has no text in the list below.
    EXPECT_FALSE(buffer.Bind(0));
    for (const char* text :
         {"GraphicsView::BindRenderTarget is unimplemented",
          "GraphicsView::UnbindRenderTarget is unimplemented", "GraphicsFilter::texture() is unimplemented",
          "GraphicsTexture::native_obj is unimplemented", "ConstantBuffer::Update is unimplemented"}) {
        EXPECT_TRUE(rec->Contains(Logger::Level::Warn, text)) << text;
    }
    // The exact total shows that neither the constructors nor Bind logged anything beyond the five
    // expected warnings.
    EXPECT_EQ(rec->lines().size(), 5u);
}

}  // namespace
