// The present callback on Mesa's EGL: reading the bound BGRA frame buffer back through a pack buffer on the
// caller's context, publishing it upright, and leaving the context and its bindings as the caller expects.
#include <gtest/gtest.h>

#include <thread>

#include "nimbic_plugin/nimbic_plugin_api.h"
#include "support/egl_test_context.h"
#include "toolkit_teture_bridge.h"

namespace {

using nimbic_test::EglTestContext;
using nimbic_test::Pattern;
using nimbic_test::PresentedPicture;
using nimbic_test::visibleBytes;

class Readback : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!context_.ok()) GTEST_SKIP() << "no EGL desktop OpenGL 3.2 core context here";
        ASSERT_TRUE(context_.makeCurrent());
    }
    void TearDown() override {
        if (context_.ok()) context_.release();
    }

    // Presents the picture the way the media core does: its frame buffer bound for reading around the call.
    static void present(ToolkitTetureBridge* bridge, const PresentedPicture& picture,
                        std::uintptr_t highBits = 0) {
        picture.bindForReading();
        NimbicPluginCApiSetTexture(bridge, nimbic_test::textureArgument(picture.texture(), highBits));
        picture.unbindForReading();
    }

    EglTestContext context_;
};

TEST_F(Readback, TwoByTwoTextureIsPublishedWithItsRowsFlipped) {
    // GL row 0 (the bottom row, first in memory) is A, row 1 is B.
    const std::vector<std::uint8_t> bottomUp = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18};
    PresentedPicture picture(2, 2, bottomUp);
    ASSERT_TRUE(picture.complete());
    auto bridge = ToolkitTetureBridge::create(nullptr);
    present(bridge.get(), picture);
    std::shared_ptr<const embedder::PixelBuffer> frame = bridge->copyPixelBuffer();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 2);
    EXPECT_EQ(frame->height, 2);
    EXPECT_EQ(visibleBytes(*frame),
              (std::vector<std::uint8_t>{11, 12, 13, 14, 15, 16, 17, 18, 1, 2, 3, 4, 5, 6, 7, 8}))
        << "the bytes are read as stored (no second channel swap), top row first";
}

struct Size {
    int width;
    int height;
};

class ReadbackPicture : public Readback, public ::testing::WithParamInterface<Size> {};

TEST_P(ReadbackPicture, PresentedPictureArrivesUprightInBgra) {
    const auto [width, height] = GetParam();
    const Pattern pattern;
    PresentedPicture picture(width, height, pattern);
    ASSERT_TRUE(picture.complete());
    auto bridge = ToolkitTetureBridge::create(nullptr);
    // Only the low 32 bits of the pointer-sized argument name the texture.
    present(bridge.get(), picture, 0xabcd);
    std::shared_ptr<const embedder::PixelBuffer> frame = bridge->copyPixelBuffer();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, width);
    EXPECT_EQ(frame->height, height);
    EXPECT_EQ(frame->stride % 64, 0);
    EXPECT_EQ(visibleBytes(*frame), pattern.expectedTopDown(width, height));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReadbackPicture,
                         ::testing::Values(Size{37, 23}, Size{64, 16}, Size{3, 8}, Size{640, 360}));

TEST_F(Readback, KeepsTheContextAndReadBindingAndLeavesTextureAndPackBindingsAtZero) {
    PresentedPicture picture(16, 12, Pattern{});
    ASSERT_TRUE(picture.complete());
    auto bridge = ToolkitTetureBridge::create(nullptr);
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    picture.bindForReading();
    GLint readBefore = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBefore);
    const EGLContext current = eglGetCurrentContext();

    NimbicPluginCApiSetTexture(bridge.get(), nimbic_test::textureArgument(picture.texture()));

    EXPECT_EQ(eglGetCurrentContext(), current);
    GLint value = -1;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(value, readBefore);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(value, 0) << "the 2D binding is left at 0, not restored";
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    picture.unbindForReading();
    glDeleteTextures(1, &other);
    EXPECT_TRUE(bridge->copyPixelBuffer());
}

TEST_F(Readback, NothingIsPublishedWithoutAContextABridgeOrATexture) {
    PresentedPicture picture(8, 8, Pattern{});
    auto bridge = ToolkitTetureBridge::create(nullptr);
    // A thread with no current context: the entry makes none current and publishes nothing.
    std::thread([&] {
        NimbicPluginCApiSetTexture(bridge.get(), nimbic_test::textureArgument(picture.texture()));
        EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    }).join();
    EXPECT_EQ(bridge->copyPixelBuffer(), nullptr);
    // A null bridge, and a name that is no texture (size 0): nothing happens.
    picture.bindForReading();
    NimbicPluginCApiSetTexture(nullptr, nimbic_test::textureArgument(picture.texture()));
    NimbicPluginCApiSetTexture(bridge.get(), nimbic_test::textureArgument(0));
    picture.unbindForReading();
    EXPECT_EQ(bridge->copyPixelBuffer(), nullptr);
    glGetError();  // the unknown name may leave an error; it is the caller's to clear
}

TEST_F(Readback, RepeatedPresentsPublishEveryNewPicture) {
    auto bridge = ToolkitTetureBridge::create(nullptr);
    Pattern pattern;
    for (int frame = 0; frame < 5; ++frame) {
        pattern.topLeft = {static_cast<std::uint8_t>(frame * 40), 0x11, 0x22, 0xff};
        PresentedPicture picture(20, 10, pattern);
        present(bridge.get(), picture);
        std::shared_ptr<const embedder::PixelBuffer> shown = bridge->copyPixelBuffer();
        ASSERT_TRUE(shown);
        EXPECT_EQ(visibleBytes(*shown), pattern.expectedTopDown(20, 10)) << "frame " << frame;
    }
}

}  // namespace
