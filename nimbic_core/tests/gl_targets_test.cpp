// Scenes, filters and frame-buffer views on the real EGL device, and the platform paths that do not exist
// here.

#include <gtest/gtest.h>

#include <array>

#include "gl_test_support.h"
#include "graphics/graphics_filter.h"
#include "graphics/graphics_output_raw.h"
#include "graphics/graphics_view.h"
#include "recording_logger.h"

namespace {

using gltest::Full;
using gltest::Rect;
using gltest::RectsDraw;

using Rgba = std::array<uint8_t, 4>;

class TargetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device_ = gltest::MakeDevice();
        ASSERT_TRUE(device_) << "no EGL context on this machine";
    }
    void TearDown() override {
        textures_.clear();
        device_.reset();
    }
    GraphicsContextEGL* context() { return device_->context(); }
    Rgba Pixel(GraphicsTexture* texture, unsigned row, unsigned col) {
        const auto pixels = gltest::ReadTexture(context(), texture);
        if (pixels.empty()) return {};
        const uint8_t* p = &pixels[(row * texture->width() + col) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    GraphicsTexture* Solid(Rgba rgba) {
        textures_.emplace_back(gltest::SolidTexture(device_.get(), 2, 2, rgba.data()));
        return textures_.back().get();
    }

    std::unique_ptr<GraphicsDeviceEGL> device_;
    std::vector<std::unique_ptr<GraphicsTexture>> textures_;
};

TEST_F(TargetsTest, ScenesClearToOpaqueBlackAndBlendTheirContent) {
    std::unique_ptr<GraphicsScene> scene(device_->CreateScene(16, 16));
    ASSERT_TRUE(scene);
    RectsDraw draw(context(), 16, 16);
    scene->Attach(&draw);
    scene->AddRef();
    draw.Set({Rect{"rgba", Solid({255, 0, 0, 255}), nullptr, Full(16, 16)}});
    device_->OutputFrame(0, 0);
    EXPECT_EQ(Pixel(scene->texture(), 8, 8), (Rgba{255, 0, 0, 255}));

    // Cleared again at every draw; a half-transparent white over black gives source x alpha.
    draw.Set({Rect{"rgba", Solid({255, 255, 255, 128}), nullptr, Full(16, 16)}});
    device_->OutputFrame(0, 0);
    const Rgba blended = Pixel(scene->texture(), 8, 8);
    EXPECT_NEAR(blended[0], 128, 1);
    EXPECT_NEAR(blended[1], 128, 1);
    EXPECT_EQ(blended[3], 255) << "a soft picture over the opaque ground leaves it opaque";

    // Not in use, not drawn; in use without a callback, opaque black.
    scene->ReleaseRef();
    draw.Set({Rect{"rgba", Solid({0, 255, 0, 255}), nullptr, Full(16, 16)}});
    device_->OutputFrame(0, 0);
    EXPECT_NEAR(Pixel(scene->texture(), 8, 8)[0], 128, 1);
    scene->AddRef();
    scene->Detach();
    device_->OutputFrame(0, 0);
    EXPECT_NEAR(Pixel(scene->texture(), 8, 8)[1], 128, 1) << "a detached scene is not drawn";
    scene->Attach(nullptr);
    device_->OutputFrame(0, 0);
    EXPECT_EQ(Pixel(scene->texture(), 8, 8), (Rgba{0, 0, 0, 255}));
    scene->Detach();
}

TEST_F(TargetsTest, ViewsClearToTheirBackgroundAndResizeAtOnce) {
    std::unique_ptr<GraphicsView> view(device_->CreateView(InternalWindowInfo{}, 32, 18));
    ASSERT_TRUE(view);
    view->SetBackgroundColor(1, 0, 0, 1);
    RectsDraw draw(context(), 32, 18);
    view->Attach(&draw);
    device_->DrawDisplay();
    EXPECT_EQ(Pixel(view->frame_buffer_texture(), 5, 5), (Rgba{255, 0, 0, 255}));

    view->Resize(64, 36);
    EXPECT_EQ(view->width(), 64u);
    ASSERT_NE(view->frame_buffer_texture(), nullptr);
    EXPECT_EQ(view->frame_buffer_texture()->width(), 64u);
    EXPECT_EQ(view->frame_buffer_texture()->height(), 36u);
    view->SetBackgroundColor(0, 0, 1, 1);
    device_->DrawDisplay();
    EXPECT_EQ(Pixel(view->frame_buffer_texture(), 30, 60), (Rgba{0, 0, 255, 255}));

    view->Detach();
    view->SetBackgroundColor(0, 1, 0, 1);
    device_->DrawDisplay();
    EXPECT_EQ(Pixel(view->frame_buffer_texture(), 30, 60), (Rgba{0, 0, 255, 255}))
        << "a detached view is not drawn";
}

TEST_F(TargetsTest, FiltersDrawFirstAndKeepTheirTextureSize) {
    std::unique_ptr<GraphicsFilter> filter(device_->CreateFilter(32, 24));
    ASSERT_TRUE(filter);
    RectsDraw filter_draw(context(), 32, 24);
    filter_draw.Set({Rect{"rgba", Solid({0, 0, 255, 255}), nullptr, {{-8, 0}, {16, 24}, 0}}});
    filter->Attach(&filter_draw);
    filter->Resize(64, 48);
    EXPECT_EQ(filter->width(), 64u);
    EXPECT_EQ(filter->texture()->width(), 32u);

    // A scene samples the filter's picture in the same frame.
    std::unique_ptr<GraphicsScene> scene(device_->CreateScene(32, 24));
    RectsDraw scene_draw(context(), 32, 24);
    scene_draw.Set({Rect{"rgba", filter->texture(), nullptr, Full(32, 24)}});
    scene->Attach(&scene_draw);
    scene->AddRef();
    device_->HandleFilter();
    device_->OutputFrame(0, 0);
    EXPECT_EQ(Pixel(scene->texture(), 12, 4), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(scene->texture(), 12, 28), (Rgba{0, 0, 0, 255}));
    scene->Detach();
    filter->Detach();
}

// Presents into a second view from inside the first view's draw, as the toolkit's BGRA presentation does.
class PresentDraw : public GraphicsView::DrawCallback {
  public:
    PresentDraw(GraphicsContextGL* context, GraphicsView* target, GraphicsTexture* source)
        : context_(context), target_(target), source_(source) {}
    void Draw() override {
        context_->SetViewPort(0, 0, 7, 5);  // a viewport that differs from the target's
        ASSERT_TRUE(target_->BindRenderTarget());
        if (context_->BindShader("to_bgra")) {
            source_->BindShaderResource(0);
            context_->DrawRect(Full(16, 16), {16, 16});
            source_->ReleaseShaderResource();
            context_->UnbindShader();
        }
        target_->UnbindRenderTarget();
        blend_after = glIsEnabled(GL_BLEND) == GL_TRUE;
        glGetIntegerv(GL_VIEWPORT, viewport_after);
    }
    bool blend_after = false;
    GLint viewport_after[4] = {};

  private:
    GraphicsContextGL* const context_;
    GraphicsView* const target_;
    GraphicsTexture* const source_;
};

TEST_F(TargetsTest, PresentationReplacesThePictureWithoutBlending) {
    std::unique_ptr<GraphicsView> view(device_->CreateView(InternalWindowInfo{}, 16, 16));
    std::unique_ptr<GraphicsView> target(device_->CreateView(InternalWindowInfo{}, 16, 16));
    ASSERT_TRUE(view && target);
    // The target holds opaque white; a half-transparent colour presented over it must replace it.
    target->SetBackgroundColor(1, 1, 1, 1);
    target->Attach(nullptr);
    device_->DrawDisplay();
    target->Detach();
    PresentDraw present(context(), target.get(), Solid({200, 100, 50, 128}));
    view->Attach(&present);
    device_->DrawDisplay();
    view->Detach();
    EXPECT_EQ(Pixel(target->frame_buffer_texture(), 8, 8), (Rgba{50, 100, 200, 128}));
    EXPECT_EQ(Pixel(target->frame_buffer_texture(), 15, 15), (Rgba{50, 100, 200, 128}))
        << "whole target drawn";
    EXPECT_TRUE(present.blend_after) << "the outer draw's blending is restored";
    EXPECT_EQ(present.viewport_after[2], 7);
    EXPECT_EQ(present.viewport_after[3], 5);
}

// A scene that only views show is composed at the largest size they asked for since its last draw, never
// above its own, and keeps that size without new requests; an output reading the scene brings the full
// size back for as long as it is there.
TEST_F(TargetsTest, ScenesShownOnlyByViewsAreComposedAtTheShownSize) {
    std::unique_ptr<GraphicsScene> scene(device_->CreateScene(64, 36));
    ASSERT_TRUE(scene);
    scene->Attach(nullptr);
    scene->AddRef();
    std::unique_ptr<GraphicsOutputRaw> output;
    gltest::RawSink sink(GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12);
    struct Step {
        std::vector<std::array<unsigned, 2>> requests;
        bool output;  // an output reads the scene during this draw
        unsigned width, height;
    };
    const std::vector<Step> steps = {
        {{}, false, 64, 36},                   // nobody asked yet
        {{{16, 9}, {32, 18}}, false, 32, 18},  // the largest request
        {{}, false, 32, 18},                   // kept without a new one
        {{{0, 18}}, false, 32, 18},            // an empty size is no request
        {{{100, 50}}, false, 64, 36},          // capped at the scene: nothing to save
        {{{16, 9}}, true, 64, 36},             // an output reads the full picture
        {{}, false, 16, 9},                    // and gives it up with the output
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        for (const auto& request : step.requests)
            scene->RequestShownSize(request[0], request[1]);
        if (step.output) {
            output.reset(device_->CreateOutputRaw(scene.get(), 32, 18));
            ASSERT_TRUE(output);
            output->Attach(&sink, true);
        }
        device_->OutputFrame(0, 0);
        output.reset();
        ASSERT_TRUE(scene->texture()) << "step " << i;
        EXPECT_EQ(scene->texture()->width(), step.width) << "step " << i;
        EXPECT_EQ(scene->texture()->height(), step.height) << "step " << i;
        EXPECT_EQ(Pixel(scene->texture(), step.height / 2, step.width / 2), (Rgba{0, 0, 0, 255}))
            << "step " << i << ": the picture drawn is the one handed out";
    }
    scene->Detach();
}

TEST_F(TargetsTest, WindowViewsAndSurfacesAreUnimplemented) {
    ScopedRecordingLogger log;
    int native = 0;
    EXPECT_EQ(device_->CreateView(InternalWindowInfo{&native}, 16, 16), nullptr);
    EXPECT_TRUE(log->Contains(Logger::Level::Warn, "CreateView(native window) is unimplemented"));
    EXPECT_EQ(device_->CreateTexture(static_cast<void*>(&native)), nullptr);
    EXPECT_TRUE(log->Contains(Logger::Level::Warn, "CreateTexture(void *iosurface) is unimplemented"));
    std::unique_ptr<GraphicsTexture> texture(device_->CreateTexture(GRAPHICS_FORMAT_RGBA, 4, 4));
    ASSERT_TRUE(texture);
    texture->Update(static_cast<void*>(&native));
    EXPECT_TRUE(
        log->Contains(Logger::Level::Warn, "GraphicsTextureGL::Update(void *iosurface) is unimplemented"));
    EXPECT_EQ(device_->CreateScene(0, 16), nullptr);
}

}  // namespace
