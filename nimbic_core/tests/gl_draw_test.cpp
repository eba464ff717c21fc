// The GL context on the real EGL device: context protocol, built-in and registered programs, DrawRect
// placement and rotation, texture uploads per format, constant buffers seen by a program.

#include <gtest/gtest.h>

#include <EGL/egl.h>

#include <array>
#include <thread>

#include "gl_test_support.h"
#include "graphics/opengl/check_gl_error.h"
#include "graphics/opengl/glsl_src.h"
#include "graphics/opengl/graphics_constant_buffer_gl.h"
#include "graphics/opengl/graphics_shader_gl.h"
#include "recording_logger.h"

namespace {

using gltest::Full;
using gltest::Rect;
using gltest::RectsDraw;

using Rgba = std::array<uint8_t, 4>;

// Draws rectangles into a scene of the given size and reads the scene texture back, top row first.
class DrawTest : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so the tests use device_ without a null
    // check of their own.
    void SetUp() override {
        device_ = gltest::MakeDevice();
        ASSERT_TRUE(device_) << "no EGL context on this machine";
    }
    // Textures and buffers were created by the device, so they are released while it still exists.
    void TearDown() override {
        textures_.clear();
        buffers_.clear();
        device_.reset();
    }

    // Remembers the width because At needs it to find a row. Pixels from an earlier Render of
    // another width must not be passed to At afterwards.
    std::vector<uint8_t> Render(unsigned width, unsigned height, std::vector<Rect> rects) {
        width_ = width;
        return gltest::RenderRects(device_.get(), width, height, std::move(rects));
    }
    Rgba At(const std::vector<uint8_t>& pixels, unsigned row, unsigned col) const {
        // Rows are packed without padding, four bytes a pixel: row 8, column 28 of a 32-wide
        // picture starts at byte (8 * 32 + 28) * 4 = 1136. There is no range check, so callers
        // first make sure the picture has the expected size where that is in doubt.
        const uint8_t* p = &pixels[(row * width_ + col) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // The fixture keeps ownership in textures_ and hands out a plain pointer, which stays valid
    // until TearDown even when the vector grows. A failed creation is recorded but does not stop
    // the test, and the caller then gets null.
    GraphicsTexture* Texture(GraphicsFormatInternal format, unsigned w, unsigned h,
                             const std::vector<uint8_t>& bytes, unsigned stride) {
        textures_.emplace_back(device_->CreateTexture(format, w, h));
        EXPECT_TRUE(textures_.back());
        if (textures_.back()) textures_.back()->Update(bytes.data(), stride);
        return textures_.back().get();
    }
    GraphicsTexture* White() {
        const uint8_t white[4] = {255, 255, 255, 255};
        textures_.emplace_back(gltest::SolidTexture(device_.get(), 2, 2, white));
        return textures_.back().get();
    }

    std::unique_ptr<GraphicsDeviceEGL> device_;
    std::vector<std::unique_ptr<GraphicsTexture>> textures_;
    std::vector<std::unique_ptr<GraphicsConstantBuffer>> buffers_;
    unsigned width_ = 0;
};

// What a pixel reads as when no rectangle covers it; the placement test relies on this for
// everything outside its rectangle.
const Rgba kOpaqueBlack{0, 0, 0, 255};
const Rgba kOpaqueWhite{255, 255, 255, 255};

// The table is flat with three entries a row: name, vertex source, fragment source. Row 3,
// "to_uv", therefore takes indices 9 to 11, which is why its uniform block is looked for in
// glsl_src[11] below.
TEST(GlslSrcTest, SixNamedRowsWithSources) {
    const char* names[] = {"rgba", "to_bgra", "to_y", "to_uv", "to_u", "to_v"};
    for (int row = 0; row < kGlslSrcRows; ++row) {
        EXPECT_STREQ(glsl_src[row * 3], names[row]);
        ASSERT_NE(glsl_src[row * 3 + 1], nullptr);
        ASSERT_NE(glsl_src[row * 3 + 2], nullptr);
        // EXPECT_EQ on two char pointers compares addresses, so the rows must share one array and
        // not just equal text.
        EXPECT_EQ(glsl_src[row * 3 + 1], glsl_src[1]) << "one shared vertex source";
        EXPECT_NE(std::string(glsl_src[row * 3 + 2]).find("FragColor"), std::string::npos);
    }
    EXPECT_NE(std::string(glsl_src[1]).find("layout(std140) uniform mvp"), std::string::npos);
    EXPECT_NE(std::string(glsl_src[11]).find("layout(std140) uniform u_buf0"), std::string::npos);
}

TEST_F(DrawTest, BuiltInProgramsAreRegisteredAndBindable) {
    GraphicsContextEGL* context = device_->context();
    // The lock is declared before the binding, so on leaving the scope the context is unbound
    // first and the mutex released after it.
    MutexLocker<GraphicsContextImpl> lock(context);
    GLContextBinding binding(context);
    ASSERT_EQ(binding.state(), 1);
    for (int row = 0; row < kGlslSrcRows; ++row)
        EXPECT_TRUE(context->BindShader(glsl_src[row * 3])) << glsl_src[row * 3];
    // Runs after the loop has left the last built-in program in use; that program is what the next
    // query has to find still current.
    EXPECT_FALSE(context->BindShader("no such program"));
    GLint in_use = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &in_use);
    EXPECT_NE(in_use, 0) << "a failed bind keeps the previous program";
    context->UnbindShader();
    glGetIntegerv(GL_CURRENT_PROGRAM, &in_use);
    EXPECT_EQ(in_use, 0);
}

// A deferred program is checked at once but holds no GL program until its first Bind, which links it with
// the same interface; sources that compile but do not link are refused at once, as by Init.
TEST_F(DrawTest, DeferredProgramsLinkWhenFirstBound) {
    GraphicsContextEGL* context = device_->context();
    MutexLocker<GraphicsContextImpl> lock(context);
    GLContextBinding binding(context);
    ASSERT_TRUE(binding.ok());
    const std::string vertex = std::string(GraphicsContextGL::kShaderPrefix) + glsl_src[1];
    const std::string fragment = std::string(GraphicsContextGL::kShaderPrefix) + glsl_src[2];
    // The eager shader is the reference: it is built from the same two sources, so the interface
    // the deferred one reports after linking can be compared with it field by field.
    GraphicsShaderGL eager(glsl_src[0]);
    ASSERT_TRUE(eager.Init(vertex.c_str(), fragment.c_str()));
    GraphicsShaderGL deferred(glsl_src[0]);
    ASSERT_TRUE(deferred.InitDeferred(vertex.c_str(), fragment.c_str()));
    EXPECT_EQ(deferred.program(), 0u);
    // Bind does two things here: it links the program, giving it a non-zero name, and makes it the
    // current one, which the GL query confirms.
    ASSERT_TRUE(deferred.Bind());
    EXPECT_NE(deferred.program(), 0u);
    GLint in_use = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &in_use);
    EXPECT_EQ(static_cast<unsigned>(in_use), deferred.program());
    EXPECT_EQ(deferred.sampler_locations(), eager.sampler_locations());
    EXPECT_EQ(deferred.mvp_block_index(), eager.mvp_block_index());
    EXPECT_EQ(deferred.buffer_block_indices(), eager.buffer_block_indices());
    context->UnbindShader();

    // Recording starts here, after the successful builds, so the link error searched for below
    // comes from the refused shader.
    ScopedRecordingLogger log;
    // Both stages compile; the fragment stage calls a function nothing defines.
    const std::string unlinked = std::string(GraphicsContextGL::kShaderPrefix) +
                                 "out vec4 FragColor;\nvec4 shade();\nvoid main() { FragColor = shade(); }\n";
    // GLSL allows a function to be declared and called without a body at compile time; the missing
    // definition is an error of the link step. A check that stopped at compiling would accept this
    // program.
    GraphicsShaderGL refused("unlinked");
    EXPECT_FALSE(refused.InitDeferred(vertex.c_str(), unlinked.c_str()));
    // A refused shader has nothing to link later, so Bind has to report failure as well.
    EXPECT_FALSE(refused.Bind());
    EXPECT_TRUE(log->Contains(Logger::Level::Error, "CreateProgram linked error"));
}

// The other language variants of the built-in sources compile and link too.
TEST_F(DrawTest, BuiltInSourcesBuildUnderOtherLanguageVersions) {
    GraphicsContextEGL* context = device_->context();
    MutexLocker<GraphicsContextImpl> lock(context);
    GLContextBinding binding(context);
    ASSERT_TRUE(binding.ok());
    // The element type is spelled out as std::string because the list holds char pointers: with
    // auto, prefix + glsl_src[...] would try to add two pointers. The prefix goes first because
    // GLSL wants #version ahead of the rest of the source.
    for (const std::string prefix : {"#version 330\n", "#version 300 es\n", "#version 140\n"}) {
        for (int row = 0; row < kGlslSrcRows; ++row) {
            GraphicsShaderGL shader(glsl_src[row * 3]);
            const std::string vertex = prefix + glsl_src[row * 3 + 1];
            const std::string fragment = prefix + glsl_src[row * 3 + 2];
            EXPECT_TRUE(shader.Init(vertex.c_str(), fragment.c_str())) << prefix << glsl_src[row * 3];
        }
    }
}

TEST_F(DrawTest, BindContextProtocolMovesTheContextBetweenThreads) {
    GraphicsContextEGL* context = device_->context();
    // 1 says that this call made the context current, 0 that the thread already had it. Binds are
    // not counted: after two of them, the single UnbindContext below leaves the thread without a
    // context.
    ASSERT_EQ(context->BindContext(), 1);
    EXPECT_EQ(context->BindContext(), 0);
    EXPECT_EQ(eglGetCurrentContext(), context->egl_context());
    context->UnbindContext();
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);

    // Starts at a value the check below does not accept, so the result has to come from the
    // thread.
    int other = -2;
    // EGL lets a context be current in one thread at a time, so this thread gave it up above and
    // the other one must give it up before it ends. The join also makes it valid to read the
    // captured variable afterwards.
    std::thread([&] {
        other = context->BindContext();
        if (other == 1) context->UnbindContext();
    }).join();
    EXPECT_EQ(other, 1);
    EXPECT_EQ(context->BindContext(), 1);
    context->UnbindContext();
}

TEST_F(DrawTest, GlErrorsAreLoggedAndCarryOn) {
    ScopedRecordingLogger log;
    GLContextBinding binding(device_->context());
    ASSERT_TRUE(binding.ok());
    // An enum value glEnable does not accept makes GL record GL_INVALID_ENUM, which is 1280, and
    // leaves the state unchanged.
    glEnable(0x7fff);
    // CheckGLError prints the file and line it is handed, so what counts is that the same number
    // is passed in and searched for in the log.
    const int line = __LINE__ + 1;
    EXPECT_EQ(CheckGLError("here.cpp", line), 1280u);
    EXPECT_TRUE(log->Contains(Logger::Level::Warn, "INVALID_ENUM | here.cpp (" + std::to_string(line) + ")"));
    // Reading a GL error clears it, so the second call finds none: an error is reported once.
    EXPECT_EQ(CheckGLError("here.cpp", line), 0u);
}

TEST(DeviceInitTest, NoContextMeansNoDevice) {
    ScopedRecordingLogger log;
    // The test needs options for which no context can be created, so that Init takes its failure
    // path.
    GraphicsDeviceEGL device(EglContextOptions{9, 9});
    EXPECT_FALSE(device.Init());
    EXPECT_TRUE(log->Contains(Logger::Level::Error, "Failed to create context"));
    // After a failed Init the object can still be called: functions that create something return
    // null and AddShader returns false.
    EXPECT_EQ(device.CreateScene(16, 16), nullptr);
    EXPECT_EQ(device.CreateTexture(GRAPHICS_FORMAT_RGBA, 16, 16), nullptr);
    EXPECT_EQ(device.CreateConstantBuffer(16, nullptr), nullptr);
    EXPECT_FALSE(device.AddShader("x", glsl_src[1], glsl_src[2]));
    // These calls give no result to compare; the test requires that they return without crashing
    // on a device that has no context.
    device.OutputFrame(0, 1);
    device.DrawDisplay();
    device.HandleFilter();
    device.TickSource(0, 0);
}

// Position and size in target pixels, y down: which quarter of a 64 x 64 target is covered.
struct PlacementCase {
    // Position is the offset of the rectangle's centre from the target's centre, followed by the
    // size and the angle.
    internal_transform transform;
    unsigned row0, row1, col0, col1;  // covered pixels, inclusive
};

// WithParamInterface is added to the fixture instead of using TestWithParam, which would bring in
// a second ::testing::Test base.
class PlacementTest : public DrawTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, DrawRectCoversItsRectangle) {
    const PlacementCase c = GetParam();
    const auto pixels = Render(64, 64, {Rect{"rgba", White(), nullptr, c.transform}});
    ASSERT_EQ(pixels.size(), 64u * 64 * 4);
    for (unsigned row = 0; row < 64; ++row) {
        for (unsigned col = 0; col < 64; ++col) {
            const bool inside = row >= c.row0 && row <= c.row1 && col >= c.col0 && col <= c.col1;
            // The assertion is fatal, so a misplaced rectangle gives one message with its first
            // wrong pixel and not up to 4096 of them.
            ASSERT_EQ(At(pixels, row, col), inside ? kOpaqueWhite : kOpaqueBlack) << row << "," << col;
        }
    }
}

// In the last case the offset (-8, 12) puts the centre at (32 - 8, 32 + 12) = (24, 44). A size of
// 16 x 8 then reaches 8 pixels to either side and 4 up and down, which covers columns 16 to 31 and
// rows 40 to 47.
INSTANTIATE_TEST_SUITE_P(Quarters, PlacementTest,
                         ::testing::Values(PlacementCase{Full(64, 64), 0, 63, 0, 63},
                                           PlacementCase{{{16, 16}, {32, 32}, 0}, 32, 63, 32, 63},
                                           PlacementCase{{{-16, -16}, {32, 32}, 0}, 0, 31, 0, 31},
                                           PlacementCase{{{16, -16}, {32, 32}, 0}, 0, 31, 32, 63},
                                           PlacementCase{{{-8, 12}, {16, 8}, 0}, 40, 47, 16, 31}));

TEST_F(DrawTest, PositiveRotationTurnsClockwise) {
    // A 40 x 2 bar through the centre: turned clockwise (y down) its right end goes down.
    for (float angle : {0.4f, -0.4f}) {
        const auto pixels = Render(64, 64, {Rect{"rgba", White(), nullptr, {{0, 0}, {40, 2}, angle}}});
        ASSERT_FALSE(pixels.empty());
        // The offsets +7 and -8 are mirror images, because pixel centres lie at halves: row 39 is
        // centred 7.5 below the middle and row 24 is centred 7.5 above it. At column 49, centred
        // at 17.5, the bar's middle line is 17.5 * tan(0.4), about 7.4, away, and the bar is about
        // 2.2 pixels high there, so the sample falls inside.
        const unsigned lower = 32 + 7, upper = 32 - 8;  // rows at x = +17: 17 * tan(0.4) ~ 7.2
        const Rgba right_lower = At(pixels, lower, 32 + 17);
        const Rgba right_upper = At(pixels, upper, 32 + 17);
        SCOPED_TRACE(angle);
        // The two samples swap roles with the sign of the angle, so a bar that ignored the angle
        // or turned the wrong way fails in both passes.
        EXPECT_EQ((angle > 0 ? right_lower : right_upper)[0], 255);
        EXPECT_EQ((angle > 0 ? right_upper : right_lower)[0], 0);
    }
}

// Uploads in each format with a padded stride; drawn 1:1 the picture comes back upright.
TEST_F(DrawTest, TexturesUploadEachFormatWithStrideUpright) {
    // RGBA 3 x 2, stride 20 (8 bytes of padding filled with 0x7f).
    std::vector<uint8_t> rgba(40, 0x7f);
    // The value 0x7f occurs in no pixel, so padding taken for picture data would be noticed. The
    // colours also differ between rows and channels, which exposes a flipped picture or swapped
    // channels.
    const uint8_t rgba_rows[2][12] = {{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255},
                                      {255, 255, 255, 255, 0, 0, 0, 255, 10, 20, 30, 255}};
    for (int r = 0; r < 2; ++r)
        std::memcpy(&rgba[r * 20], rgba_rows[r], 12);
    // Scene, rectangle and texture have the same size, so each texel falls on one pixel and the
    // bytes can be compared exactly.
    auto pixels =
        Render(3, 2, {Rect{"rgba", Texture(GRAPHICS_FORMAT_RGBA, 3, 2, rgba, 20), nullptr, Full(3, 2)}});
    ASSERT_EQ(pixels.size(), 24u);
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(0, std::memcmp(&pixels[r * 12], rgba_rows[r], 12)) << "row " << r;

    // One channel 5 x 2, stride 8: drawn as (r, 0, 0, 1).
    std::vector<uint8_t> red = {10, 20, 30, 40, 50, 0x7f, 0x7f, 0x7f, 60, 70, 80, 90, 100, 0x7f, 0x7f, 0x7f};
    pixels = Render(5, 2, {Rect{"rgba", Texture(GRAPHICS_FORMAT_R8, 5, 2, red, 8), nullptr, Full(5, 2)}});
    for (unsigned r = 0; r < 2; ++r) {
        for (unsigned c = 0; c < 5; ++c)
            EXPECT_EQ(At(pixels, r, c), (Rgba{red[r * 8 + c], 0, 0, 255})) << r << "," << c;
    }

    // Two channels 3 x 2, stride 8: drawn as (r, g, 0, 1).
    std::vector<uint8_t> rg = {1, 2, 3, 4, 5, 6, 0x7f, 0x7f, 7, 8, 9, 10, 11, 12, 0x7f, 0x7f};
    pixels = Render(3, 2, {Rect{"rgba", Texture(GRAPHICS_FORMAT_RG8, 3, 2, rg, 8), nullptr, Full(3, 2)}});
    for (unsigned r = 0; r < 2; ++r) {
        for (unsigned c = 0; c < 3; ++c) {
            // A pixel takes two bytes here: row 1, column 2 is read from rg[12] and rg[13], the
            // values 11 and 12.
            EXPECT_EQ(At(pixels, r, c), (Rgba{rg[r * 8 + c * 2], rg[r * 8 + c * 2 + 1], 0, 255}))
                << r << "," << c;
        }
    }

    // From a picture: uploaded at creation; a null update leaves it as it was.
    const uint8_t* planes[1] = {rgba.data()};
    const uint32_t strides[1] = {20};
    // This overload takes size, format, planes and strides from the frame, so no Update is needed
    // before drawing.
    textures_.emplace_back(
        device_->CreateTexture(GraphicsFrame(planes, strides, GRAPHICS_FORMAT_RGBA, 3, 2)));
    ASSERT_TRUE(textures_.back());
    // The null pointer comes with a stride that differs from the real one; the picture must
    // survive both.
    textures_.back()->Update(nullptr, 12);
    pixels = Render(3, 2, {Rect{"rgba", textures_.back().get(), nullptr, Full(3, 2)}});
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(0, std::memcmp(&pixels[r * 12], rgba_rows[r], 12)) << "row " << r;

    // BGRA has a name but no GL form: nothing is uploaded, nothing shows.
    GraphicsTexture* bgra = Texture(GRAPHICS_FORMAT_BGRA, 3, 2, rgba, 20);
    ASSERT_TRUE(bgra);
    // The texture still has a native object although it holds no picture, so a non-null native_obj
    // does not show that an upload took place.
    EXPECT_NE(bgra->native_obj(), nullptr);
    pixels = Render(3, 2, {Rect{"rgba", bgra, nullptr, Full(3, 2)}});
    EXPECT_EQ(At(pixels, 0, 0), kOpaqueBlack);
}

// A program that shows its block u_buf0 as an opaque colour.
const char kShowBuffer[] = R"(
out vec4 FragColor;
in vec2 v_tex_coord;
layout(std140) uniform u_buf0 { vec4 color; };
void main() { FragColor = vec4(color.rgb, 1.0); }
)";

TEST_F(DrawTest, ConstantBuffersReachTheProgram) {
    // The name given here is the one a Rect uses to pick its program. The vertex source is the
    // shared built-in one, which has to supply the v_tex_coord input that the fragment source
    // declares.
    ASSERT_TRUE(device_->AddShader("show_buf", glsl_src[1], kShowBuffer));
    const float first[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    buffers_.emplace_back(device_->CreateConstantBuffer(16, first));
    GraphicsConstantBuffer* buffer = buffers_.back().get();
    ASSERT_TRUE(buffer);

    // Left half reads the buffer; the right half, drawn after the buffer is unbound, reads zeros.
    const internal_transform left({-8, 0}, {16, 16}, 0), right({8, 0}, {16, 16}, 0);
    // The order of the rectangles matters: the one without a buffer follows the one with it, so a
    // binding left over from the first draw would colour the right half.
    auto pixels =
        Render(32, 16, {Rect{"show_buf", nullptr, buffer, left}, Rect{"show_buf", nullptr, nullptr, right}});
    // Floats become bytes by scaling with 255 and rounding: 0.25 gives 63.75 and so 64, 0.5 gives
    // 128, 0.75 gives 191.25 and so 191.
    EXPECT_EQ(At(pixels, 8, 4), (Rgba{64, 128, 191, 255}));
    EXPECT_EQ(At(pixels, 8, 28), kOpaqueBlack);

    // 32 bytes into a 16-byte buffer keep the first 16; 8 bytes replace only the first two floats.
    const float longer[8] = {1.0f, 0.0f, 0.5f, 1.0f, 0.3f, 0.3f, 0.3f, 0.3f};
    buffer->Update(longer, sizeof(longer));
    pixels = Render(32, 16, {Rect{"show_buf", nullptr, buffer, left}});
    EXPECT_EQ(At(pixels, 8, 4), (Rgba{255, 0, 128, 255}));
    // Red and green are replaced while blue keeps the 0.5 of the previous update, hence 128 in the
    // last comparison.
    const float shorter[2] = {0.0f, 1.0f};
    buffer->Update(shorter, sizeof(shorter));
    pixels = Render(32, 16, {Rect{"show_buf", nullptr, buffer, left}});
    EXPECT_EQ(At(pixels, 8, 4), (Rgba{0, 255, 128, 255}));
}

// A buffer reaches GL at its first draw: made and rewritten before it, it holds no GL object, and the
// draw shows its last record.
TEST_F(DrawTest, ConstantBuffersReachGlAtTheirFirstDraw) {
    ASSERT_TRUE(device_->AddShader("show_buf", glsl_src[1], kShowBuffer));
    buffers_.emplace_back(device_->CreateConstantBuffer(16, nullptr));
    // The cast reaches buffer(), which tells whether a GL object exists yet.
    auto* buffer = static_cast<GraphicsConstantBufferGL*>(buffers_.back().get());
    ASSERT_TRUE(buffer);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    buffer->Update(red, sizeof(red));
    // Both updates come before any draw, so the later one has to replace the earlier one in what
    // the first draw uploads.
    buffer->Update(blue, sizeof(blue));
    EXPECT_EQ(buffer->buffer(), 0u) << "never drawn: no GL buffer";

    auto pixels = Render(16, 16, {Rect{"show_buf", nullptr, buffer, Full(16, 16)}});
    EXPECT_EQ(At(pixels, 8, 8), (Rgba{0, 0, 255, 255}));
    EXPECT_NE(buffer->buffer(), 0u);
    // From here on the GL object exists, so this covers the other path: an update after the first
    // draw must reach the next draw too.
    buffer->Update(red, sizeof(red));
    pixels = Render(16, 16, {Rect{"show_buf", nullptr, buffer, Full(16, 16)}});
    EXPECT_EQ(At(pixels, 8, 8), (Rgba{255, 0, 0, 255}));
}

TEST_F(DrawTest, RegisteredProgramsFollowTheRegistry) {
    ScopedRecordingLogger log;
    EXPECT_FALSE(device_->AddShader("bad", glsl_src[1], "void main() { garbage }"));
    bool logged = false;
    for (const auto& [level, text] : log->lines()) {
        // Only the start of the message is compared, because the text after it is the compiler's
        // own and differs between drivers.
        logged |=
            level == Logger::Level::Error && text.rfind("[Nimbic] Error compiling fragment shader:", 0) == 0;
    }
    EXPECT_TRUE(logged);

    // A later "rgba" is accepted but the built-in program keeps the name.
    const char red[] =
        "out vec4 FragColor;\nin vec2 v_tex_coord;\nvoid main() { FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    // AddShader reports success although the name is taken, so its result does not tell whether
    // the new program will be used. The white picture below does: the rejected replacement would
    // have drawn red.
    EXPECT_TRUE(device_->AddShader("rgba", glsl_src[1], red));
    EXPECT_TRUE(device_->AddShader("red", glsl_src[1], red));
    auto pixels = Render(16, 8, {Rect{"rgba", White(), nullptr, Full(16, 8)}});
    EXPECT_EQ(At(pixels, 4, 4), kOpaqueWhite);
    // The rectangle with the failed program comes second and covers the whole target, so drawing
    // it with any program that shows its white texture would hide the red.
    pixels = Render(16, 8,
                    {Rect{"red", nullptr, nullptr, Full(16, 8)}, Rect{"bad", White(), nullptr, Full(16, 8)}});
    EXPECT_EQ(At(pixels, 4, 4), (Rgba{255, 0, 0, 255})) << "an unknown program draws nothing";
}

}  // namespace
