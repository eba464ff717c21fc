// A raw output makes its plane targets with the first picture that draws the passes: one output switched
// between formats (some converted on the processor, some drawn), outputs of the edge sizes, and an output
// dropped right after its first picture. Every picture equals the one a fresh output of that format gives.

#include <gtest/gtest.h>

#include "gl_test_support.h"
#include "graphics/opengl/graphics_output_raw_gl.h"

namespace {

using gltest::Full;
using gltest::Picture;
using gltest::RawSink;
using gltest::Rect;
using gltest::RectsDraw;
using Format = GraphicsOutputRaw::OutputRawFormat;

const uint8_t kOrange[4] = {250, 120, 30, 255};

class OutputSwitchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device_ = gltest::MakeDevice();
        ASSERT_TRUE(device_) << "no EGL context on this machine";
        scene_.reset(device_->CreateScene(kSceneW, kSceneH));
        ASSERT_TRUE(scene_);
        texture_.reset(gltest::SolidTexture(device_.get(), 4, 4, kOrange));
        draw_ = std::make_unique<RectsDraw>(device_->context(), kSceneW, kSceneH);
        draw_->Set({Rect{"rgba", texture_.get(), nullptr, Full(kSceneW, kSceneH)}});
        scene_->Attach(draw_.get());
        scene_->AddRef();
    }
    void TearDown() override {
        if (scene_) {
            scene_->Detach();
            scene_->ReleaseRef();
        }
        scene_.reset();
        draw_.reset();
        texture_.reset();
        device_.reset();
    }

    // One frame through `output` with a sink of `format` attached for it.
    static Picture OneFrame(GraphicsDevice* device, GraphicsOutputRaw* output, Format format) {
        RawSink sink(format);
        output->Attach(&sink, true);
        device->OutputFrame(33333, 1);
        output->Detach();
        const std::vector<Picture> pictures = sink.pictures();
        EXPECT_EQ(pictures.size(), 1u);
        return pictures.empty() ? Picture{} : pictures[0];
    }
    Picture Fresh(unsigned w, unsigned h, Format format) {
        std::unique_ptr<GraphicsOutputRaw> output(device_->CreateOutputRaw(scene_.get(), w, h));
        EXPECT_TRUE(output);
        return output ? OneFrame(device_.get(), output.get(), format) : Picture{};
    }

    static constexpr unsigned kSceneW = 64;
    static constexpr unsigned kSceneH = 32;
    std::unique_ptr<GraphicsDeviceEGL> device_;
    std::unique_ptr<GraphicsTexture> texture_;
    std::unique_ptr<RectsDraw> draw_;
    std::unique_ptr<GraphicsScene> scene_;
};

// The bytes of every row's picture part (the strides may differ), plane by plane.
void ExpectSamePicture(const Picture& a, const Picture& b, unsigned width, Format format) {
    ASSERT_EQ(a.planes.size(), b.planes.size());
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    const bool rgb = format == GraphicsOutputRaw::OUTPUT_RAW_FORMAT_RGBA ||
                     format == GraphicsOutputRaw::OUTPUT_RAW_FORMAT_BGRA;
    const bool nv12 = format == GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12;
    for (size_t k = 0; k < a.planes.size(); ++k) {
        const int plane = static_cast<int>(k);
        const unsigned chroma = (width + 1) / 2;
        const unsigned bytes = rgb ? width * 4 : k == 0 ? width : nv12 ? chroma * 2 : chroma;
        const size_t rows = a.planes[k].size() / a.strides[k];
        ASSERT_EQ(rows, b.planes[k].size() / b.strides[k]);
        for (unsigned row = 0; row < rows; ++row)
            for (unsigned byte = 0; byte < bytes; ++byte)
                ASSERT_EQ(a.At(plane, row, byte), b.At(plane, row, byte))
                    << "plane " << k << " row " << row << " byte " << byte;
    }
}

// One output per size, switched through formats converted on the processor (YUV at the scene's size) and
// drawn by the passes (RGB, and YUV at any other size) and back: each picture is a fresh output's.
TEST_F(OutputSwitchTest, FormatSwitchesOnOneOutputGiveAFreshOutputsPictures) {
    const Format cycle[] = {
        GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12, GraphicsOutputRaw::OUTPUT_RAW_FORMAT_RGBA,
        GraphicsOutputRaw::OUTPUT_RAW_FORMAT_I420, GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12,
        GraphicsOutputRaw::OUTPUT_RAW_FORMAT_BGRA, GraphicsOutputRaw::OUTPUT_RAW_FORMAT_I420};
    const unsigned sizes[][2] = {
        {kSceneW, kSceneH}, {32, 16}, {kSceneW, kSceneH}, {128, 64}, {63, 31}, {1, 1}, {2, 1}};
    for (const auto& size : sizes) {
        std::unique_ptr<GraphicsOutputRaw> output(device_->CreateOutputRaw(scene_.get(), size[0], size[1]));
        ASSERT_TRUE(output);
        for (const Format format : cycle) {
            SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) + " format " +
                         std::to_string(static_cast<int>(format)));
            const Picture switched = OneFrame(device_.get(), output.get(), format);
            const Picture fresh = Fresh(size[0], size[1], format);
            ASSERT_EQ(switched.width, size[0]);
            ExpectSamePicture(switched, fresh, size[0], format);
            // The picture is the scene's colour, not an empty target's.
            if (format == GraphicsOutputRaw::OUTPUT_RAW_FORMAT_RGBA) {
                EXPECT_NEAR(switched.At(0, 0, 0), 250, 2);
            } else if (format == GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12) {
                EXPECT_GT(switched.At(0, 0, 0), 100);
            }
        }
    }
}

// Dropped right after its first picture, drawn or converted, while a second output of the scene goes on.
TEST_F(OutputSwitchTest, AnOutputDroppedAfterItsFirstPictureLeavesTheOthersWhole) {
    std::unique_ptr<GraphicsOutputRaw> staying(device_->CreateOutputRaw(scene_.get(), 48, 24));
    ASSERT_TRUE(staying);
    RawSink kept(GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12);
    staying->Attach(&kept, true);
    for (const unsigned w : {kSceneW, 30u, kSceneW, 100u}) {
        std::unique_ptr<GraphicsOutputRaw> output(device_->CreateOutputRaw(scene_.get(), w, kSceneH));
        ASSERT_TRUE(output);
        RawSink sink(GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12);
        output->Attach(&sink, true);
        device_->OutputFrame(33333, 1);
        output.reset();
        EXPECT_EQ(sink.pictures().size(), 1u);
    }
    device_->OutputFrame(66666, 1);
    staying->Detach();
    const std::vector<Picture> pictures = kept.pictures();
    ASSERT_EQ(pictures.size(), 5u);
    ExpectSamePicture(pictures.back(), Fresh(48, 24, GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12), 48,
                      GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12);
}

}  // namespace
