// The raw output's processor-side YUV conversion of a scene of its own size (read back band by band, each
// band converted on the band workers): byte for byte the portable conversion of the scene read back whole,
// at sizes whose bands are empty or one row pair; a failed read delivers nothing; and an output attached
// again in another format while the render thread converts loses no memory under it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "gl_test_support.h"
#include "graphics/opengl/graphics_output_raw_gl.h"
#include "graphics/yuv_from_bgra.h"

namespace {

using gltest::Full;
using gltest::Picture;
using gltest::RawSink;
using gltest::Rect;
using gltest::RectsDraw;
using Format = GraphicsOutputRaw::OutputRawFormat;

constexpr Format kNv12 = GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12;
constexpr Format kI420 = GraphicsOutputRaw::OUTPUT_RAW_FORMAT_I420;

// A scene of random opaque pixels, so that a row or band read from the wrong place shows.
class OutputYuvTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device_ = gltest::MakeDevice();
        ASSERT_TRUE(device_) << "no EGL context on this machine";
    }
    void TearDown() override {
        DropScene();
        device_.reset();
    }
    void DropScene() {
        if (scene_) {
            scene_->Detach();
            scene_->ReleaseRef();
        }
        scene_.reset();
        draw_.reset();
        texture_.reset();
    }
    void MakeNoiseScene(unsigned w, unsigned h, unsigned seed) {
        DropScene();
        scene_.reset(device_->CreateScene(w, h));
        ASSERT_TRUE(scene_);
        std::mt19937 random(seed);
        std::vector<uint8_t> bytes(size_t{w} * h * 4);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(random());
        texture_.reset(device_->CreateTexture(GRAPHICS_FORMAT_RGBA, w, h));
        ASSERT_TRUE(texture_);
        texture_->Update(bytes.data(), w * 4);
        draw_ = std::make_unique<RectsDraw>(device_->context(), w, h);
        draw_->Set({Rect{"rgba", texture_.get(), nullptr, Full(w, h)}});
        scene_->Attach(draw_.get());
        scene_->AddRef();
        w_ = w;
        h_ = h;
    }

    // The scene as it stands read back whole, converted by the portable loops, compared with `p`.
    void ExpectSceneConverted(const Picture& p, Format format) {
        const std::vector<uint8_t> rgba = gltest::ReadTexture(device_->context(), scene_->texture());
        ASSERT_EQ(rgba.size(), size_t{w_} * h_ * 4);
        std::vector<uint8_t> bgra(rgba.size());  // bottom row first, as GL reads
        for (unsigned row = 0; row < h_; ++row) {
            for (unsigned x = 0; x < w_; ++x) {
                const uint8_t* s = &rgba[(size_t{row} * w_ + x) * 4];
                uint8_t* d = &bgra[(size_t{h_ - 1 - row} * w_ + x) * 4];
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = s[3];
            }
        }
        float vectors[12];
        GraphicsOutputRawGL::ColorVectors(device_->context()->matrix_limit(), vectors);
        const bool nv12 = format == kNv12;
        const unsigned c_bytes = nv12 ? w_ : w_ / 2;
        std::vector<uint8_t> y(size_t{w_} * h_), u(size_t{w_} * h_ / 2), v(size_t{w_} * h_ / 2);
        const YuvPlanes planes = nv12 ? YuvPlanes{y.data(), w_, u.data(), w_, u.data() + 1, w_, 2}
                                      : YuvPlanes{y.data(), w_, u.data(), c_bytes, v.data(), c_bytes, 1};
        YuvFromBgraRowsWith(YuvCode::kPortable, bgra.data(), w_, h_, vectors, planes, 0, h_);
        ASSERT_EQ(p.planes.size(), nv12 ? 2u : 3u);
        for (unsigned row = 0; row < h_; ++row)
            for (unsigned x = 0; x < w_; ++x)
                ASSERT_EQ(p.At(0, row, x), y[size_t{row} * w_ + x]) << "Y row " << row << " x " << x;
        for (unsigned row = 0; row < h_ / 2; ++row) {
            for (unsigned x = 0; x < c_bytes; ++x) {
                ASSERT_EQ(p.At(1, row, x), u[size_t{row} * c_bytes + x]) << "U row " << row << " x " << x;
                if (!nv12) {
                    ASSERT_EQ(p.At(2, row, x), v[size_t{row} * c_bytes + x]) << "V row " << row << " x " << x;
                }
            }
        }
    }

    std::unique_ptr<GraphicsDeviceEGL> device_;
    std::unique_ptr<GraphicsTexture> texture_;
    std::unique_ptr<RectsDraw> draw_;
    std::unique_ptr<GraphicsScene> scene_;
    unsigned w_ = 0;
    unsigned h_ = 0;
};

// 2 x 2 and 18 x 30 leave most or one of the 16 bands empty; 34 x 2 and 2 x 34 are one row pair and one
// column pair; 66 x 34 has 17 row pairs (unequal bands) and a width past the vector steps; 8192 is the
// widest. Three pictures in a row in both delivery modes, so that the band workers are reused.
TEST_F(OutputYuvTest, EdgeSizesGiveTheWholeSceneConvertedByteForByte) {
    const unsigned sizes[][2] = {{2, 2}, {18, 30}, {34, 2}, {2, 34}, {66, 34}, {8192, 34}};
    unsigned seed = 1;
    for (const auto& size : sizes) {
        MakeNoiseScene(size[0], size[1], seed++);
        for (const Format format : {kNv12, kI420}) {
            for (const bool direct : {true, false}) {
                SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                             (format == kNv12 ? " NV12" : " I420") + (direct ? " direct" : " queued"));
                std::unique_ptr<GraphicsOutputRaw> output(device_->CreateOutputRaw(scene_.get(), w_, h_));
                ASSERT_TRUE(output);
                RawSink sink(format);
                output->Attach(&sink, direct);
                for (uint64_t frame = 1; frame <= 3; ++frame)
                    device_->OutputFrame(33333 * frame, 1);
                for (int wait = 0; wait < 400 && sink.pictures().size() < 3; ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                output->Detach();
                EXPECT_FALSE(static_cast<GraphicsOutputRawGL*>(output.get())->plane_targets_built());
                const std::vector<Picture> pictures = sink.pictures();
                ASSERT_EQ(pictures.size(), 3u);
                for (const Picture& picture : pictures)
                    ExpectSceneConverted(picture, format);
            }
        }
    }
}

// A pack buffer left bound on the context makes every read into client memory fail: no picture, the pool
// frame stays free, and the next frame after the buffer is gone is delivered whole.
TEST_F(OutputYuvTest, AFailedReadDeliversNothingAndLeavesThePoolFrameFree) {
    MakeNoiseScene(64, 32, 9);
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "queued");
        std::unique_ptr<GraphicsOutputRaw> output(device_->CreateOutputRaw(scene_.get(), 64, 32));
        ASSERT_TRUE(output);
        auto* gl_output = static_cast<GraphicsOutputRawGL*>(output.get());
        RawSink sink(kNv12);
        output->Attach(&sink, direct);
        GLuint buffer = 0;
        auto with_context = [&](auto&& work) {
            MutexLocker<GraphicsContextImpl> lock(device_->context());
            GLContextBinding binding(device_->context());
            ASSERT_TRUE(binding.ok());
            work();
        };
        with_context([&] {
            glGenBuffers(1, &buffer);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
            glBufferData(GL_PIXEL_PACK_BUFFER, 16, nullptr, GL_STREAM_READ);
        });
        const size_t free_before = gl_output->free_count();
        device_->OutputFrame(33333, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(sink.pictures().empty());
        EXPECT_EQ(gl_output->free_count(), free_before);
        EXPECT_EQ(gl_output->ready_count(), 0u);
        with_context([&] {
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            glDeleteBuffers(1, &buffer);
        });
        device_->OutputFrame(66666, 1);
        for (int wait = 0; wait < 400 && sink.pictures().empty(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        output->Detach();
        const std::vector<Picture> pictures = sink.pictures();
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].pts, 66666u);
        ExpectSceneConverted(pictures[0], kNv12);
    }
}

// Attaching in another format drops the pool frames of the old one; the device's own render thread converts
// into such a frame meanwhile (a 1080p scene keeps it at it). Every picture must be its sink's format; under
// ASan or TSan a frame dropped under the conversion shows as a use after free. Timing-bound: the dropping
// Attach hits a running conversion within the run on most runs.
TEST_F(OutputYuvTest, AttachingInAnotherFormatWhileTheRenderThreadConvertsDropsNoFrameInUse) {
    MakeNoiseScene(1920, 1080, 21);
    std::unique_ptr<GraphicsOutputRaw> output(device_->CreateOutputRaw(scene_.get(), 1920, 1080));
    ASSERT_TRUE(output);
    RawSink nv12(kNv12), i420(kI420);
    output->Attach(&nv12, true);
    ASSERT_TRUE(device_->Start());
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        output->Attach(i % 2 ? &nv12 : &i420, true);
        std::this_thread::sleep_for(std::chrono::microseconds(100 + 50 * (i % 7)));
    }
    device_->Stop();
    output->Detach();
    const std::vector<Picture> nv12_pictures = nv12.pictures(), i420_pictures = i420.pictures();
    EXPECT_FALSE(nv12_pictures.empty() && i420_pictures.empty());
    for (const Picture& picture : nv12_pictures)
        ASSERT_EQ(picture.planes.size(), 2u);
    for (const Picture& picture : i420_pictures)
        ASSERT_EQ(picture.planes.size(), 3u);
}

}  // namespace
