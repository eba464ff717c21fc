/*
 * Exercises a graphics context built on its own, with no render thread or GPU, by letting
 * callbacks write their names into a shared trace and comparing the trace with the expected
 * sequence. Objects are registered with the context, a frame step such as DrawSceneOutput,
 * HandleFilters, DrawViews or DoOutput is called, and the order and presence of the names show
 * which registry was visited. Scenes also need a reference before the scene step draws them, and
 * outputs are tied to the thread that registered them. Further tests cover the recursive lock,
 * ownership of shader programs, the colour matrices with their log text, and the warnings of the
 * generic drawing operations.
 */
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "graphics/graphics_context_impl.h"
#include "graphics/graphics_filter_impl.h"
#include "graphics/graphics_output.h"
#include "graphics/graphics_scene_impl.h"
#include "graphics/graphics_shader.h"
#include "graphics/graphics_view_impl.h"
#include "recording_logger.h"

namespace {

using Trace = std::vector<std::string>;

// A draw callback that appends its name to a shared trace.
class Named : public GraphicsScene::DrawCallback,
              public GraphicsView::DrawCallback,
              public GraphicsFilter::DrawCallback {
  public:
    // The trace is borrowed and written without a lock, so it has to outlive the callback, and
    // draws that share it must not overlap.
    Named(Trace* trace, std::string name) : trace_(trace), name_(std::move(name)) {}
    void Draw() override { trace_->push_back(name_); }

  private:
    Trace* trace_;
    std::string name_;
};

// Stands in for a real output: each call is noted as text, and scene() tells the context which
// scene the output takes its picture from. The scene is borrowed and may be null, as in the tests
// that look at outputs alone.
class TracedOutput : public GraphicsOutput {
  public:
    TracedOutput(Trace* trace, std::string name, GraphicsScene* scene = nullptr)
        : trace_(trace), name_(std::move(name)), scene_(scene) {}
    void Output(uint64_t pts, int count) override {
        // Both arguments end up in the entry, so an output "out1" called with pts 33333 and count
        // 1 records "out1:33333x1".
        trace_->push_back(name_ + ":" + std::to_string(pts) + "x" + std::to_string(count));
    }
    GraphicsScene* scene() const override { return scene_; }

  private:
    Trace* trace_;
    std::string name_;
    GraphicsScene* scene_;
};

TEST(ContextRegistryTest, AddOnceRemoveIfPresentInRegistrationOrder) {
    GraphicsContextImpl context;
    Trace trace;
    Named a_cb(&trace, "a"), b_cb(&trace, "b"), c_cb(&trace, "c");
    GraphicsSceneImpl a(8, 8), b(8, 8), c(8, 8);
    a.Attach(&a_cb);
    b.Attach(&b_cb);
    c.Attach(&c_cb);
    // Being registered is not enough for a scene to be drawn. Each one takes a reference here so
    // that the traces below depend on registration alone.
    for (GraphicsSceneImpl* s : {&a, &b, &c})
        s->AddRef();

    context.AddScene(&b);
    context.AddScene(&a);
    // A repeated add keeps the scene's first position and does not cause a second draw, which is
    // why the trace is b, a and not a, b or b, a, b.
    context.AddScene(&b);     // already present
    context.RemoveScene(&c);  // never added
    context.DrawSceneOutput();
    EXPECT_EQ(trace, (Trace{"b", "a"}));

    trace.clear();
    // Removal gives up the position. The list goes from b, a to a, then c and b are appended in
    // turn, giving a, c, b.
    context.RemoveScene(&b);
    context.AddScene(&c);
    context.AddScene(&b);
    context.DrawSceneOutput();
    EXPECT_EQ(trace, (Trace{"a", "c", "b"}));
}

TEST(ContextRegistryTest, SceneOutputDrawsOnlyScenesInUse) {
    GraphicsContextImpl context;
    Trace trace;
    Named used_cb(&trace, "used"), idle_cb(&trace, "idle");
    GraphicsSceneImpl used(8, 8), idle(8, 8);
    used.Attach(&used_cb);
    idle.Attach(&idle_cb);
    // The idle scene is registered first, so it would lead the trace if the step drew scenes
    // without a reference.
    context.AddScene(&idle);
    context.AddScene(&used);
    used.AddRef();
    context.DrawSceneOutput();
    EXPECT_EQ(trace, (Trace{"used"}));

    // The registry is left untouched while the reference moves from one scene to the other. The
    // changed trace shows that use is checked at each step and not fixed when the scene is added.
    idle.AddRef();
    used.ReleaseRef();
    trace.clear();
    context.DrawSceneOutput();
    EXPECT_EQ(trace, (Trace{"idle"}));
}

TEST(ContextRegistryTest, EachStepVisitsItsOwnRegistry) {
    GraphicsContextImpl context;
    Trace trace;
    Named f1_cb(&trace, "filter1"), f2_cb(&trace, "filter2"), v_cb(&trace, "view");
    GraphicsFilterImpl f1(4, 4), f2(4, 4);
    f1.Attach(&f1_cb);
    f2.Attach(&f2_cb);
    GraphicsViewImpl view(4, 4);
    view.Attach(&v_cb);
    TracedOutput o1(&trace, "out1"), o2(&trace, "out2");

    // The second filter goes in first, and some objects are added twice, so one run checks
    // registration order and duplicate handling for filters, views and outputs together.
    context.AddFilter(&f2);
    context.AddFilter(&f1);
    context.AddFilter(&f2);
    context.AddView(&view);
    context.AddView(&view);
    context.AddOutput(&o1);
    context.AddOutput(&o2);
    context.AddOutput(&o1);

    // The order between the kinds of object comes from these three calls; within one kind it comes
    // from registration. DoOutput hands its two arguments on to each output it runs.
    context.HandleFilters();
    context.DrawViews();
    context.DoOutput(33333, 1);
    EXPECT_EQ(trace, (Trace{"filter2", "filter1", "view", "out1:33333x1", "out2:33333x1"}));

    trace.clear();
    // One removal is enough even for objects that were added twice. With the view gone, DrawViews
    // adds nothing to the trace.
    context.RemoveFilter(&f2);
    context.RemoveView(&view);
    context.RemoveOutput(&o1);
    context.HandleFilters();
    context.DrawViews();
    context.DoOutput(7, 3);
    EXPECT_EQ(trace, (Trace{"filter1", "out2:7x3"}));
}

// Runs body on a thread of its own and waits for it.
void OnOtherThread(const std::function<void()>& body) {
    // Joining before returning lets the body capture locals by reference, and lets the test read
    // the trace afterwards without a lock.
    std::thread(body).join();
}

// An output belongs to the thread that registered (attached) it last: only that thread's steps run it,
// and a scene whose only users are another thread's outputs is left to that thread. The engine's own
// render thread runs everything.
TEST(ContextRegistryTest, OutputStepsRunTheCallingThreadsOutputsAndTheirScenes) {
    GraphicsContextImpl context;
    Trace trace;
    Named preview_cb(&trace, "preview scene"), export_cb(&trace, "export scene"), shared_cb(&trace, "shared");
    GraphicsSceneImpl preview(8, 8), exported(8, 8), shared(8, 8);
    preview.Attach(&preview_cb);
    exported.Attach(&export_cb);
    shared.Attach(&shared_cb);
    for (GraphicsSceneImpl* s : {&preview, &exported, &shared}) {
        s->AddRef();  // preview: its view; exported: the export output; shared: the view
        context.AddScene(s);
    }
    // With two references but a single output naming it, this scene has a user that is not an
    // output. That keeps it drawn whichever thread runs the step.
    shared.AddRef();  // and the export's second output
    TracedOutput mine(&trace, "mine", &preview);
    TracedOutput theirs(&trace, "theirs", &exported);
    TracedOutput theirs_shared(&trace, "theirs shared", &shared);
    context.AddOutput(&mine);
    OnOtherThread([&] {
        context.AddOutput(&theirs);
        context.AddOutput(&theirs_shared);
    });

    // Here the exported scene is skipped: its one reference is accounted for by an output of the
    // other thread. The shared scene has two references against one such output, so it is still
    // drawn.
    context.DrawSceneOutput();
    context.DoOutput(1, 1);
    EXPECT_EQ(trace, (Trace{"preview scene", "shared", "mine:1x1"}));

    trace.clear();
    OnOtherThread([&] {
        context.DrawSceneOutput();
        context.DoOutput(2, 1);
    });
    EXPECT_EQ(trace, (Trace{"export scene", "shared", "theirs:2x1", "theirs shared:2x1"}));

    trace.clear();
    // With this scope the owning thread no longer matters, and both steps go through their whole
    // registry in registration order.
    context.DrawSceneOutput(OutputScope::kEveryThread);
    context.DoOutput(3, 1, OutputScope::kEveryThread);
    EXPECT_EQ(trace, (Trace{"preview scene", "export scene", "shared", "mine:3x1", "theirs:3x1",
                            "theirs shared:3x1"}));

    // Attached again on this thread, the output is this thread's.
    trace.clear();
    // Adding an output that is already present is not a plain no-op, because it moves ownership to
    // the calling thread. The exported scene is then drawn here too, while "theirs shared" stays
    // out since it was not added again.
    context.AddOutput(&theirs);
    context.DrawSceneOutput();
    context.DoOutput(4, 1);
    EXPECT_EQ(trace, (Trace{"preview scene", "export scene", "shared", "mine:4x1", "theirs:4x1"}));
}

// A draw that registers another object from inside a frame step: the context lock is recursive.
class Registering : public GraphicsScene::DrawCallback {
  public:
    // Both pointers are borrowed. The other scene has neither a reference nor a callback in the
    // test, so registering it adds no further drawing.
    Registering(GraphicsContextImpl* context, GraphicsScene* other) : context_(context), other_(other) {}
    // Runs while the scene step holds the context lock on this same thread; with a non-recursive
    // lock the call would never return.
    void Draw() override { context_->AddScene(other_); }

  private:
    GraphicsContextImpl* context_;
    GraphicsScene* other_;
};

TEST(ContextLockTest, StepsNestAndSerialiseAcrossThreads) {
    GraphicsContextImpl context;
    GraphicsSceneImpl first(4, 4), second(4, 4);
    Registering registering(&context, &second);
    first.Attach(&registering);
    first.AddRef();
    context.AddScene(&first);
    context.DrawSceneOutput();  // returns: the nested AddScene re-entered the lock

    // A thread holding the lock (gsDeviceEnter) keeps other threads' registry changes out.
    context.Lock();
    // Written by the second thread and read here while that thread is still running, hence atomic.
    std::atomic<bool> added{false};
    GraphicsSceneImpl third(4, 4);
    std::thread other([&] {
        context.AddScene(&third);
        added = true;
    });
    // Gives the other thread time to reach AddScene. The flag can be true at this point only if
    // the lock let that call through.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(added.load());
    // Has to come before the join: the other thread needs the lock to finish, so joining first
    // would wait forever.
    context.Unlock();
    other.join();
    EXPECT_TRUE(added.load());
}

// Makes deletion visible by incrementing a counter that belongs to the test. The counter has to
// outlive every program that points to it.
class ProbeShader : public GraphicsShader {
  public:
    explicit ProbeShader(int* deleted) : deleted_(deleted) {}
    ~ProbeShader() override { ++*deleted_; }
    bool Bind() override { return true; }

  private:
    int* deleted_;
};

TEST(ContextShaderTest, FirstProgramOfANameWins) {
    ScopedRecordingLogger rec;
    int deleted = 0;
    {
        GraphicsContextImpl context;
        // Constructing the context already writes log lines, so this count is the baseline for
        // showing that shader registration adds none.
        const size_t lines_after_construction = rec->lines().size();
        auto* first = new ProbeShader(&deleted);
        auto* second = new ProbeShader(&deleted);
        context.AddShader("rgba", first);
        context.AddShader("rgba", second);
        // AddShader takes ownership even when the name is taken, so the caller must not use or
        // delete the second pointer after the call.
        EXPECT_EQ(deleted, 1);  // the second program is deleted at once
        EXPECT_EQ(context.GetShader("rgba"), first);
        EXPECT_EQ(context.GetShader("to_y"), nullptr);
        context.AddShader("to_y", new ProbeShader(&deleted));
        EXPECT_NE(context.GetShader("to_y"), nullptr);
        EXPECT_EQ(rec->lines().size(), lines_after_construction);  // silently
        // Deletes the two registered programs and clears their names: one program was deleted
        // earlier, plus "rgba" and "to_y" makes three.
        context.ReleaseShader();
        EXPECT_EQ(deleted, 3);
        EXPECT_EQ(context.GetShader("rgba"), nullptr);
        // The registry can be filled again after a release. This program is left in place so that
        // the context's destructor has to delete it, raising the count from 3 to 4.
        context.AddShader("rgba", new ProbeShader(&deleted));
    }
    EXPECT_EQ(deleted, 4);  // the registry owns its programs
}

// Reads the 16 floats as four consecutive rows, so row 1 covers m[4] to m[7], and allows a
// difference of 1e-6 for each value.
void ExpectRow(const float* m, int row, float a, float b, float c, float d) {
    const float expected[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(m[row * 4 + i], expected[i], 1e-6) << "row " << row << " col " << i;
}

TEST(ContextMatrixTest, Bt709MatricesInFloat) {
    // Must exist before the context, which logs both matrices while it is constructed.
    ScopedRecordingLogger rec;
    GraphicsContextImpl context;
    const float* limit = context.matrix_limit();
    // The rows give red, green and blue from Y, Cb, Cr and 1. For limited-range white (235, 128,
    // 128 over 255) the first row yields 0.921569 * 1.164384 + 0.501961 * 1.792741 - 0.972945,
    // which is 1.0 after rounding.
    ExpectRow(limit, 0, 1.164384f, 0.0f, 1.792741f, -0.972945f);
    ExpectRow(limit, 1, 1.164384f, -0.213249f, -0.532909f, 0.301483f);
    ExpectRow(limit, 2, 1.164384f, 2.112402f, 0.0f, -1.133402f);
    ExpectRow(limit, 3, 0.0f, 0.0f, 0.0f, 1.0f);
    const float* full = context.matrix_full();
    // Full range leaves luma unscaled, so the last column only cancels the chroma midpoint: 1.5748
    // * 128 / 255 is 0.790488.
    ExpectRow(full, 0, 1.0f, 0.0f, 1.5748f, -0.790488f);
    ExpectRow(full, 1, 1.0f, -0.187324f, -0.468124f, 0.329009f);
    ExpectRow(full, 2, 1.0f, 1.8556f, 0.0f, -0.931439f);
    ExpectRow(full, 3, 0.0f, 0.0f, 0.0f, 1.0f);

    // As the raw output uses it: the floats go into glm as they stand, the inverse's first four floats
    // are the luma weights and offset.
    const glm::mat4 inverse = glm::inverse(glm::make_mat4(limit));
    // glm reads the floats column by column and so holds the transpose. Inverting and reading back
    // in the same layout undoes this, and the first four floats are the first row of the true
    // inverse.
    const float* inv = glm::value_ptr(inverse);
    // White (1, 1, 1) gives 0.182586 + 0.614231 + 0.062007 + 0.062745 = 0.921569, which is 235 /
    // 255, the top of limited-range luma.
    ExpectRow(inv, 0, 0.182586f, 0.614231f, 0.062007f, 0.062745f);

    // Both matrices are logged at Debug level as four rows of four "% f" values, full range first.
    const auto lines = rec->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, Logger::Level::Debug);
    EXPECT_EQ(lines[0].second,
              "[Nimbic] \n"
              " 1.000000,  0.000000,  1.574800, -0.790488\n"
              " 1.000000, -0.187324, -0.468124,  0.329009\n"
              " 1.000000,  1.855600,  0.000000, -0.931439\n"
              " 0.000000,  0.000000,  0.000000,  1.000000");
    // Starting the search text with a line break makes sure the values stand at the beginning of a
    // row.
    EXPECT_NE(lines[1].second.find("\n 1.164384,  0.000000,  1.792741, -0.972945\n"), std::string::npos);
}

TEST(ContextPlaceholderTest, GenericDrawingOperationsWarn) {
    ScopedRecordingLogger rec;
    GraphicsContextImpl context;
    // Excludes the lines logged during construction, so only the calls below are counted.
    const size_t before = rec->lines().size();
    // These two calls log nothing and therefore have no entry in the text list: eight calls, six
    // warnings.
    context.InitWinrt();
    context.UninitWinrt();
    EXPECT_FALSE(context.BindShader("rgba"));
    context.UnbindShader();
    context.SetViewPort(0, 0, 1, 1);
    context.DrawRect(internal_transform(internal_vec2{1, 1}), internal_vec2{1, 1});
    context.DrawVertexArray(nullptr, 0, nullptr, 0, internal_transform(), internal_vec2{});
    context.BuildShader();
    const char* texts[] = {"BindShader is unimplemented",      "UnbindShader is unimplemented",
                           "SetViewPort is unimplemented",     "DrawRect is unimplemented",
                           "DrawVertexArray is unimplemented", "BuildShader is unimplemented"};
    const auto lines = rec->lines();
    // An assert and not an expect, because the loop below indexes six lines past the baseline.
    ASSERT_EQ(lines.size(), before + 6);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[before + i].first, Logger::Level::Warn);
        EXPECT_EQ(lines[before + i].second, std::string("[Nimbic] ") + texts[i]);
    }
}

}  // namespace
