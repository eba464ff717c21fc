// Raw and texture outputs on the real EGL device: formats, colour conversion, fitting with black bars,
// row order, delivery modes.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "gl_test_support.h"
#include "graphics/graphics_output_texture.h"
#include "graphics/opengl/graphics_output_raw_gl.h"
#include "recording_logger.h"

namespace {

using gltest::Full;
using gltest::Picture;
using gltest::RawSink;
using gltest::Rect;
using gltest::RectsDraw;

// Bytes are in the order red, green, blue, alpha.
const uint8_t kWhite[4] = {255, 255, 255, 255};
const uint8_t kBlack[4] = {0, 0, 0, 255};
const uint8_t kRed[4] = {255, 0, 0, 255};
const uint8_t kGreen[4] = {0, 255, 0, 255};
const uint8_t kBlue[4] = {0, 0, 255, 255};

// Limited-range BT.709 of an 8-bit RGB colour, as the raw output converts it.
struct Yuv {
    // Kept as unrounded doubles; the comparisons allow for the rounding of the delivered bytes.
    double y, u, v;
};
// Red gives y = 255 * 0.182586 + 16 = 62.6, u = 102.3 and v = 240. For white the luma factors add
// up to 219 / 255, so y is 235, and the chroma factors cancel out, so u and v are 128. Alpha is
// ignored.
Yuv ToYuv(const uint8_t c[4]) {
    const double r = c[0] / 255.0, g = c[1] / 255.0, b = c[2] / 255.0;
    return {255 * (0.182586 * r + 0.614231 * g + 0.062007 * b) + 16,
            255 * (-0.100644 * r - 0.338572 * g + 0.439216 * b) + 128,
            255 * (0.439216 * r - 0.398942 * g - 0.040274 * b) + 128};
}

// A scene of the given size drawn by RectsDraw, in use (so the scene step draws it), with one output.
class OutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device_ = gltest::MakeDevice();
        ASSERT_TRUE(device_) << "no EGL context on this machine";
    }
    // Takes things down in the reverse of the order in which they depend on each other: the output
    // before its scene, the scene before the draw object attached to it, and the device last. The
    // null checks cover tests that stopped early. Some tests call this and SetUp by hand to start
    // over, so it has to leave the members ready for another round.
    void TearDown() override {
        if (output_) output_->Detach();
        output_.reset();
        if (scene_) {
            scene_->Detach();
            // Pairs with the AddRef in MakeScene.
            scene_->ReleaseRef();
        }
        scene_.reset();
        draw_.reset();
        textures_.clear();
        device_.reset();
    }

    // To be called once for each SetUp, because TearDown undoes one Attach and one AddRef. A
    // failed assertion leaves this helper only, not the test that called it.
    void MakeScene(unsigned width, unsigned height) {
        scene_.reset(device_->CreateScene(width, height));
        ASSERT_TRUE(scene_);
        draw_ = std::make_unique<RectsDraw>(device_->context(), width, height);
        scene_->Attach(draw_.get());
        scene_->AddRef();
    }
    // The texture belongs to textures_ and lives until TearDown, so the pointer can be put into a
    // Rect and drawn in later frames.
    GraphicsTexture* Solid(const uint8_t rgba[4], unsigned w = 4, unsigned h = 4) {
        textures_.emplace_back(gltest::SolidTexture(device_.get(), w, h, rgba));
        return textures_.back().get();
    }
    // One scene of one colour delivered as one picture through a raw output of `format`.
    Picture RenderSolid(const uint8_t rgba[4], unsigned sw, unsigned sh, unsigned w, unsigned h,
                        GraphicsOutputRaw::OutputRawFormat format) {
        // The rectangle fills the scene, so any other colour in the picture was added by the
        // output.
        MakeScene(sw, sh);
        draw_->Set({Rect{"rgba", Solid(rgba), nullptr, Full(sw, sh)}});
        return Deliver(w, h, format);
    }
    Picture Deliver(unsigned w, unsigned h, GraphicsOutputRaw::OutputRawFormat format) {
        // Assigning the new output destroys the previous one, and that happens before the previous
        // sink is replaced below. A test that calls Deliver twice detaches the old output first.
        output_.reset(device_->CreateOutputRaw(scene_.get(), w, h));
        EXPECT_TRUE(output_);
        if (!output_) return {};
        sink_ = std::make_unique<RawSink>(format);
        // With true the sink is called on this thread during OutputFrame, so the picture is
        // complete when that call returns and no waiting is needed.
        output_->Attach(sink_.get(), true);
        device_->OutputFrame(33333, 1);
        auto pictures = sink_->pictures();
        EXPECT_EQ(pictures.size(), 1u);
        // An empty Picture has no planes, which is why callers check the number of planes before
        // they read a byte.
        return pictures.empty() ? Picture{} : pictures[0];
    }

    std::unique_ptr<GraphicsDeviceEGL> device_;
    std::vector<std::unique_ptr<GraphicsTexture>> textures_;
    std::unique_ptr<RectsDraw> draw_;
    std::unique_ptr<GraphicsScene> scene_;
    // Declared before output_ and therefore destroyed after it, so an output does not outlive the
    // sink it points to.
    std::unique_ptr<RawSink> sink_;
    std::unique_ptr<GraphicsOutputRaw> output_;
};

// Every byte of rows [first, last] of a plane, bytes [from, to) of each row, within tolerance of value.
void ExpectRows(const Picture& p, int plane, unsigned first, unsigned last, unsigned from, unsigned to,
                double value, const char* what) {
    // The last row is included but the end of the byte range is not: rows 0 to 719 and bytes 0 to
    // 1280 cover a whole 1280 x 720 luma plane.
    for (unsigned row = first; row <= last; ++row) {
        for (unsigned byte = from; byte < to; ++byte) {
            ASSERT_NEAR(p.At(plane, row, byte), value, 1.0)
                << what << " plane " << plane << " row " << row << " byte " << byte;
        }
    }
}

TEST_F(OutputTest, WhiteAndBlackScenesGiveLimitedRangeNv12) {
    const Picture white =
        RenderSolid(kWhite, 1920, 1080, 1280, 720, GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12);
    ASSERT_EQ(white.planes.size(), 2u);
    EXPECT_EQ(white.width, 1280u);
    EXPECT_EQ(white.height, 720u);
    // The time that Deliver passes to OutputFrame arrives unchanged.
    EXPECT_EQ(white.pts, 33333u);
    EXPECT_EQ(white.strides[0], 1280u);
    // The chroma plane has half the columns but two bytes for each, 640 * 2, so its rows are as
    // long as those of the luma plane. It has half the rows, 360.
    EXPECT_EQ(white.strides[1], 1280u);
    // Both sizes are 16:9, so the picture fills the output and no bars need to be left out.
    ExpectRows(white, 0, 0, 719, 0, 1280, 235, "white luma");
    ExpectRows(white, 1, 0, 359, 0, 1280, 128, "white chroma");

    // Starts again with a new device and scene. The first picture is held by value in the test and
    // does not depend on them.
    TearDown();
    SetUp();
    const Picture black =
        RenderSolid(kBlack, 1920, 1080, 1280, 720, GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12);
    ASSERT_EQ(black.planes.size(), 2u);
    ExpectRows(black, 0, 0, 719, 0, 1280, 16, "black luma");
    ExpectRows(black, 1, 0, 359, 0, 1280, 128, "black chroma");
}

// A YUV output of the scene's own size is converted on the processor and never makes the plane targets of
// the passes; another size makes them with its first picture.
TEST_F(OutputTest, PlaneTargetsAreMadeOnlyForThePasses) {
    const Picture same = RenderSolid(kWhite, 64, 32, 64, 32, GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12);
    ASSERT_EQ(same.planes.size(), 2u);
    ExpectRows(same, 0, 0, 31, 0, 64, 235, "white luma");
    // plane_targets_built belongs to the GL class; the cast is valid because the device under test
    // creates its raw outputs as that class.
    EXPECT_FALSE(static_cast<GraphicsOutputRawGL*>(output_.get())->plane_targets_built());

    TearDown();
    SetUp();
    // Half the scene's size with the same shape: the change of size alone moves the output to the
    // passes, while the expected values stay those of white.
    const Picture smaller = RenderSolid(kWhite, 64, 32, 32, 16, GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12);
    ASSERT_EQ(smaller.planes.size(), 2u);
    ExpectRows(smaller, 0, 0, 15, 0, 32, 235, "white luma");
    ExpectRows(smaller, 1, 0, 7, 0, 32, 128, "white chroma");
    EXPECT_TRUE(static_cast<GraphicsOutputRawGL*>(output_.get())->plane_targets_built());
}

TEST_F(OutputTest, OtherAspectRatiosAreFittedWithBlackBars) {
    // 1920 x 800 into 1280 x 720: fitted 1280 x 533.3, picture rows 93..626.
    const Picture wide = RenderSolid(kWhite, 1920, 800, 1280, 720, GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12);
    ASSERT_EQ(wide.planes.size(), 2u);
    // The scale is 1280 / 1920, so the bar is (720 - 533.3) / 2 = 93.3 rows high. The edges fall
    // within a pixel and may be blended, so rows 92 to 94 and 625 to 627 are left unchecked.
    ExpectRows(wide, 0, 0, 91, 0, 1280, 16, "top bar");
    ExpectRows(wide, 0, 95, 624, 0, 1280, 235, "picture");
    ExpectRows(wide, 0, 628, 719, 0, 1280, 16, "bottom bar");
    // In chroma rows the edges lie at 93.3 / 2 = 46.7 and 626.7 / 2 = 313.3, so the ranges stop at
    // 45 and start again at 314.
    ExpectRows(wide, 1, 0, 45, 0, 1280, 128, "top bar chroma");
    ExpectRows(wide, 1, 314, 359, 0, 1280, 128, "bottom bar chroma");

    TearDown();
    SetUp();
    // 1080 x 1920 into 1280 x 720: fitted 405 x 720, picture columns 437..841.
    const Picture tall =
        RenderSolid(kWhite, 1080, 1920, 1280, 720, GraphicsOutputRaw::OUTPUT_RAW_FORMAT_I420);
    ASSERT_EQ(tall.planes.size(), 3u);
    // The picture spans 437.5 to 842.5, since (1280 - 405) / 2 = 437.5. The end of each range is
    // exclusive, which leaves columns 436 to 438 and 840 to 842 out as possibly blended.
    ExpectRows(tall, 0, 0, 719, 0, 436, 16, "left bar");
    ExpectRows(tall, 0, 0, 719, 439, 840, 235, "picture");
    ExpectRows(tall, 0, 0, 719, 843, 1280, 16, "right bar");
    // White and black are both neutral, so the chroma is 128 across bars and picture alike and the
    // whole plane can be checked in one go.
    ExpectRows(tall, 1, 0, 359, 0, 640, 128, "U");
    ExpectRows(tall, 2, 0, 359, 0, 640, 128, "V");
}

TEST_F(OutputTest, PicturesLeaveTopRowFirst) {
    // A 2 x 2 picture, red top row and blue bottom row, stretched over the scene.
    MakeScene(64, 64);
    const uint8_t bytes[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    textures_.emplace_back(device_->CreateTexture(GRAPHICS_FORMAT_RGBA, 2, 2));
    // The stride is 8: two pixels of four bytes in a row, without padding.
    textures_.back()->Update(bytes, 8);
    draw_->Set({Rect{"rgba", textures_.back().get(), nullptr, Full(64, 64)}});

    // The expected numbers are ToYuv of red (63, 102, 240) and of blue (32, 240, 118), rounded.
    // The first and last rows are sampled because stretching two rows over 64 may mix the colours
    // in the middle.
    const Picture nv12 = Deliver(64, 64, GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12);
    ASSERT_EQ(nv12.planes.size(), 2u);
    EXPECT_NEAR(nv12.At(0, 0, 10), 63, 1.5);
    EXPECT_NEAR(nv12.At(0, 63, 10), 32, 1.5);
    // Bytes 10 and 11 of a chroma row are the U and V of one pair, so this also fixes their order.
    EXPECT_NEAR(nv12.At(1, 0, 10), 102, 1.5);
    EXPECT_NEAR(nv12.At(1, 0, 11), 240, 1.5);
    EXPECT_NEAR(nv12.At(1, 31, 10), 240, 1.5);
    EXPECT_NEAR(nv12.At(1, 31, 11), 118, 1.5);

    // Deliver is about to replace this output, so it is detached from its sink first. Scene and
    // rectangles stay as they are and serve the second format.
    output_->Detach();
    const Picture rgba = Deliver(64, 64, GraphicsOutputRaw::OUTPUT_RAW_FORMAT_RGBA);
    ASSERT_EQ(rgba.planes.size(), 1u);
    EXPECT_EQ(rgba.At(0, 0, 0), 255);
    EXPECT_EQ(rgba.At(0, 0, 2), 0);
    EXPECT_EQ(rgba.At(0, 63, 0), 0);
    EXPECT_EQ(rgba.At(0, 63, 2), 255);
}

// Four quadrants (red, green / blue, white) through each raw format, at sizes whose plane rows are and
// are not multiples of 4 bytes; even YUV sizes take the processor conversion, odd ones the plane passes.
struct FormatCase {
    GraphicsOutputRaw::OutputRawFormat format;
    unsigned width;
    unsigned height;
};

class FormatTest : public OutputTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTest, QuadrantsArriveInEveryFormat) {
    const FormatCase c = GetParam();
    MakeScene(c.width, c.height);
    // Halved as floats because some of the sizes are odd: a width of 41 gives quadrants 20.5 wide
    // that still meet in the middle.
    const float qw = c.width / 2.0f, qh = c.height / 2.0f;
    draw_->Set({
        Rect{"rgba", Solid(kRed), nullptr, {{-qw / 2, -qh / 2}, {qw, qh}, 0}},
        Rect{"rgba", Solid(kGreen), nullptr, {{qw / 2, -qh / 2}, {qw, qh}, 0}},
        Rect{"rgba", Solid(kBlue), nullptr, {{-qw / 2, qh / 2}, {qw, qh}, 0}},
        Rect{"rgba", Solid(kWhite), nullptr, {{qw / 2, qh / 2}, {qw, qh}, 0}},
    });
    const Picture p = Deliver(c.width, c.height, c.format);
    ASSERT_FALSE(p.planes.empty());
    // Must keep the order of the rectangles above: left before right, top before bottom.
    const uint8_t* colours[4] = {kRed, kGreen, kBlue, kWhite};
    for (int q = 0; q < 4; ++q) {
        // Picks a point near the middle of the quadrant, clear of the blended borders. In a 64 x
        // 32 picture quadrant 3 is sampled at column 32 + 16 = 48 and row 16 + 8 = 24; with a
        // width of 41 the integer divisions give 20 + 10 = 30.
        const unsigned col = (q % 2) * c.width / 2 + c.width / 4;
        const unsigned row = (q / 2) * c.height / 2 + c.height / 4;
        const uint8_t* rgb = colours[q];
        const Yuv yuv = ToYuv(rgb);
        SCOPED_TRACE("quadrant " + std::to_string(q));
        switch (c.format) {
            case GraphicsOutputRaw::OUTPUT_RAW_FORMAT_RGBA:
                // RGB formats pass through without colour conversion, so the bytes have to match
                // exactly; the YUV cases below allow 1.5 for rounding.
                EXPECT_EQ(p.At(0, row, col * 4 + 0), rgb[0]);
                EXPECT_EQ(p.At(0, row, col * 4 + 1), rgb[1]);
                EXPECT_EQ(p.At(0, row, col * 4 + 2), rgb[2]);
                EXPECT_EQ(p.At(0, row, col * 4 + 3), 255);
                break;
            case GraphicsOutputRaw::OUTPUT_RAW_FORMAT_BGRA:
                EXPECT_EQ(p.At(0, row, col * 4 + 0), rgb[2]);
                EXPECT_EQ(p.At(0, row, col * 4 + 1), rgb[1]);
                EXPECT_EQ(p.At(0, row, col * 4 + 2), rgb[0]);
                EXPECT_EQ(p.At(0, row, col * 4 + 3), 255);
                break;
            case GraphicsOutputRaw::OUTPUT_RAW_FORMAT_I420:
                ASSERT_EQ(p.planes.size(), 3u);
                // The chroma rows arrive without padding, also for the width 36, where 18 bytes is
                // not a multiple of 4.
                EXPECT_EQ(p.strides[1], c.width / 2);
                EXPECT_NEAR(p.At(0, row, col), yuv.y, 1.5);
                EXPECT_NEAR(p.At(1, row / 2, col / 2), yuv.u, 1.5);
                EXPECT_NEAR(p.At(2, row / 2, col / 2), yuv.v, 1.5);
                break;
            case GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12:
                ASSERT_EQ(p.planes.size(), 2u);
                EXPECT_NEAR(p.At(0, row, col), yuv.y, 1.5);
                // U and V alternate, so dividing by two and multiplying again finds the even byte
                // of the pair: columns 30 and 31 both lead to bytes 30 and 31.
                EXPECT_NEAR(p.At(1, row / 2, (col / 2) * 2), yuv.u, 1.5);
                EXPECT_NEAR(p.At(1, row / 2, (col / 2) * 2 + 1), yuv.v, 1.5);
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatTest,
                         ::testing::Values(FormatCase{GraphicsOutputRaw::OUTPUT_RAW_FORMAT_RGBA, 64, 32},
                                           FormatCase{GraphicsOutputRaw::OUTPUT_RAW_FORMAT_BGRA, 64, 32},
                                           FormatCase{GraphicsOutputRaw::OUTPUT_RAW_FORMAT_I420, 64, 32},
                                           FormatCase{GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12, 64, 32},
                                           FormatCase{GraphicsOutputRaw::OUTPUT_RAW_FORMAT_I420, 36, 20},
                                           FormatCase{GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12, 42, 22},
                                           FormatCase{GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12, 41, 23},
                                           FormatCase{GraphicsOutputRaw::OUTPUT_RAW_FORMAT_RGBA, 33, 17}));

TEST_F(OutputTest, DeliveryFollowsCountAndMode) {
    MakeScene(64, 36);
    draw_->Set({Rect{"rgba", Solid(kWhite), nullptr, Full(64, 36)}});
    output_.reset(device_->CreateOutputRaw(scene_.get(), 64, 36));
    ASSERT_TRUE(output_);
    sink_ = std::make_unique<RawSink>(GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12);

    // Direct: once per step whatever the count, on this thread, always the same pool frame; count 0 none.
    output_->Attach(sink_.get(), true);
    // A count of 0 must not reach the sink at all, which is checked before the next frames add
    // pictures.
    device_->OutputFrame(1000, 0);
    EXPECT_TRUE(sink_->pictures().empty());
    device_->OutputFrame(1000, 3);
    device_->OutputFrame(2000, 1);
    auto direct = sink_->pictures();
    ASSERT_EQ(direct.size(), 2u);
    EXPECT_EQ(direct[0].pts, 1000u);
    EXPECT_EQ(direct[1].pts, 2000u);
    // Equal addresses of the first plane show that one frame is reused, so a sink that wants to
    // keep a picture has to copy it before the next step.
    EXPECT_EQ(direct[0].plane0, direct[1].plane0);

    // Queued: the worker delivers the picture count times, one frame duration apart.
    output_->Detach();
    auto queued_sink = std::make_unique<RawSink>(GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12);
    output_->Attach(queued_sink.get(), false);
    device_->OutputFrame(5000, 3);
    // The worker runs on its own thread, so the test polls for up to 500 * 2 ms, about a second,
    // and goes on as soon as three pictures are there. If they don't come, the assertion below
    // fails instead of the test hanging.
    for (int i = 0; i < 500 && queued_sink->pictures().size() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    auto queued = queued_sink->pictures();
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[0].pts, 5000u);
    // The third picture is two durations after the first: 5000 + 66666666 = 66671666.
    EXPECT_EQ(queued[2].pts, 5000u + 2 * 33333333u);
    EXPECT_NEAR(queued[2].At(0, 10, 10), 235, 1);
    output_->Detach();
    // queued_sink is a local and is destroyed at the end of this body, before TearDown would
    // release the output.
    output_.reset();  // joins the worker before the sink goes
}

TEST_F(OutputTest, UnknownFormatLogsEveryStepAndDeliversNothing) {
    ScopedRecordingLogger log;
    MakeScene(32, 32);
    output_.reset(device_->CreateOutputRaw(scene_.get(), 32, 32));
    ASSERT_TRUE(output_);
    // A number cast to the enum, chosen so that the output finds no conversion for it.
    sink_ = std::make_unique<RawSink>(static_cast<GraphicsOutputRaw::OutputRawFormat>(5));
    output_->Attach(sink_.get(), true);
    device_->OutputFrame(1, 1);
    device_->OutputFrame(2, 1);
    EXPECT_TRUE(sink_->pictures().empty());
    // Two frames give two messages: the failure is reported anew at each step and the output
    // remains attached.
    EXPECT_EQ(log->Count("gl output raw is unimplemented"), 2u);
}

// Keeps the pointer of the latest texture without owning it, so it may be used only while the
// output that delivered it is alive.
class TextureSink : public GraphicsOutputTexture::TextureOutputCallback {
  public:
    void OnOutputTexture(GraphicsTexture* texture, uint64_t pts) override {
        last = texture;
        last_pts = pts;
        calls++;
    }
    GraphicsTexture* last = nullptr;
    uint64_t last_pts = 0;
    int calls = 0;
};

TEST_F(OutputTest, TextureOutputFitsTheSceneIntoItsTexture) {
    MakeScene(80, 20);  // 4:1 into 40 x 40: picture rows 15..24
    draw_->Set({Rect{"rgba", Solid(kRed), nullptr, Full(80, 20)}});
    std::unique_ptr<GraphicsOutputTexture> output(device_->CreateOutputTexture(scene_.get(), 40, 40));
    ASSERT_TRUE(output);
    TextureSink sink;
    output->Attach(&sink);
    // The sink is called before OutputFrame returns, so the count can be checked at once.
    device_->OutputFrame(77, 1);
    ASSERT_EQ(sink.calls, 1);
    EXPECT_EQ(sink.last_pts, 77u);
    ASSERT_TRUE(sink.last);
    const std::vector<uint8_t> rgba = gltest::ReadTexture(device_->context(), sink.last);
    ASSERT_EQ(rgba.size(), 40u * 40 * 4);
    auto pixel = [&](unsigned row, unsigned col) { return &rgba[(row * 40 + col) * 4]; };
    // Row 5 lies in the upper bar, row 20 in the picture and row 35 in the lower bar. The alpha
    // check shows that the bar is opaque black and not merely empty.
    EXPECT_EQ(pixel(5, 20)[0], 0);
    EXPECT_EQ(pixel(5, 20)[3], 255);
    EXPECT_EQ(pixel(20, 20)[0], 255);
    EXPECT_EQ(pixel(35, 20)[0], 0);
    // The sink was declared after the output and is destroyed first, so the output must let go of
    // it here.
    output->Detach();
}

}  // namespace
