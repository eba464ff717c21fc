// The I420 slice program's picture computed on the processor: an opaque slice lying texel for pixel on the
// whole scene is converted there, to the very bytes the program draws, and only where the engine found it
// gives those bytes; every other placement keeps the program's pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gl_test_support.h"
#include "graphics/bgra_from_i420.h"
#include "graphics/gs_constant_buffer_wrapper.h"
#include "graphics/gs_device.h"
#include "graphics/gs_item_toolkit.h"
#include "graphics/gs_scene.h"
#include "graphics/gs_texture.h"
#include "graphics/gs_texture_wrapper.h"
#include "graphics/opengl/gl_i420_on_processor.h"
#include "graphics/ref_counted_object.h"
#include "graphics/slice_record.h"

namespace {

std::string GlslAsset(const std::string& name) {
    std::ifstream file(std::string(CUTLOOM_GLSL_DIR) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Registers the I420 slice program (and so its plain and paired variants) as the bundle builds it.
bool RegisterSliceProgram(GsDevice* device) {
    std::string fragment = GlslAsset("i420_bt709.p.glsl");
    const std::string include = "#include \"slice.glsl\"";
    const size_t at = fragment.find(include);
    if (at == std::string::npos) return false;
    fragment.replace(at, include.size(), GlslAsset("slice.glsl"));
    return device->AddShader("i420_bt709", GlslAsset("slice.v.glsl").c_str(), fragment.c_str());
}

template <class T, class... Args>
T* Make(Args&&... args) {
    auto* object = new RefCountedObject<T>(std::forward<Args>(args)...);
    object->AddRef();
    return object;
}

std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// Three planes in texture order (bottom row first), uploaded as the host's decoders upload them.
struct Planes {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> y, u, v;
    GsTextureWrapper* textures[4] = {};

    Planes(unsigned w, unsigned h, uint32_t seed)
        : width(w),
          height(h),
          y(Noise(size_t{w} * h, seed)),
          u(Noise(size_t{w / 2} * (h / 2), seed + 1)),
          v(Noise(size_t{w / 2} * (h / 2), seed + 2)) {
        textures[0] = Make<GsTextureWrapper>(y.data(), w, 2, w, h, GraphicsRowOrder::BottomFirst);
        textures[1] = Make<GsTextureWrapper>(u.data(), w / 2, 2, w / 2, h / 2, GraphicsRowOrder::BottomFirst);
        textures[2] = Make<GsTextureWrapper>(v.data(), w / 2, 2, w / 2, h / 2, GraphicsRowOrder::BottomFirst);
    }
    ~Planes() {
        for (GsTextureWrapper* texture : textures)
            if (texture) texture->Release();
    }

    // The converted picture as gltest::ReadTexture reads a scene: RGBA, top row first.
    std::vector<uint8_t> Expected() const {
        std::vector<uint8_t> bgra(size_t{width} * height * 4);
        BgraFromI420Rows(I420Rows{y.data(), width, u.data(), width / 2, v.data(), width / 2}, width, height,
                         0, height, bgra.data(), size_t{width} * 4);
        std::vector<uint8_t> rgba(bgra.size());
        for (unsigned row = 0; row < height; ++row) {
            const uint8_t* from = &bgra[size_t{height - 1 - row} * width * 4];
            uint8_t* to = &rgba[size_t{row} * width * 4];
            for (unsigned x = 0; x < width; ++x) {
                to[4 * x] = from[4 * x + 2];
                to[4 * x + 1] = from[4 * x + 1];
                to[4 * x + 2] = from[4 * x];
                to[4 * x + 3] = from[4 * x + 3];
            }
        }
        return rgba;
    }
};

// A scene with one I420 slice on the default device.
class I420OnProcessorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(GsDevice::CreateDefaultDevice(false)) << "no EGL context on this machine";
        device_ = GsDevice::DefaultDevice();
        context_ = static_cast<GraphicsDeviceEGL*>(device_->impl())->context();
        ASSERT_TRUE(RegisterSliceProgram(device_));
    }
    void TearDown() override {
        if (device_) GsDevice::DestroyDefaultDevice();
    }

    // Outputs one frame of a w x h scene whose only item is `program` with `planes`, placed by `place`, and
    // reads the scene back (RGBA, top row first).
    template <class Place>
    std::vector<uint8_t> Frame(unsigned w, unsigned h, const char* program, const Planes& planes, Place place,
                               SliceRecord record) {
        GsScene* scene = Make<GsScene>(w, h);
        GsItemToolkit* item = Make<GsItemToolkit>(static_cast<float>(w), static_cast<float>(h));
        item->SetShader(program);
        item->SetTexture(planes.textures);
        GsConstantBufferWrapper* buffer = Make<GsConstantBufferWrapper>(uint32_t{sizeof(SliceRecord)});
        buffer->Update(&record, sizeof(record));
        item->SetConstantBuffer(buffer);
        place(item);
        scene->AddItem(item);
        scene->MarkUsed();
        device_->OutputFrame(0, 0);
        std::vector<uint8_t> pixels = gltest::ReadTexture(context_, scene->impl()->texture());
        scene->UnmarkUsed();
        scene->RemoveItem(item);
        buffer->Release();
        item->Release();
        scene->Release();
        return pixels;
    }

    size_t Converted() const { return context_->i420_on_processor().converted(); }
    size_t Judged() const { return context_->i420_on_processor().judged(); }

    GsDevice* device_ = nullptr;
    GraphicsContextGL* context_ = nullptr;
};

SliceRecord WholePicture(unsigned w, unsigned h) {
    SliceRecord record{};
    record.origin_size[0] = static_cast<float>(w);
    record.origin_size[1] = static_cast<float>(h);
    return record;
}

// Each size and program: the engine judges the processor's bytes equal to the program's for its test
// picture (a wrong conversion would fail that, and the pass would draw), and the scene holds the converted
// picture; a second picture of the same placement is converted without judging again. Widths that are not
// a multiple of 8 take the portable loop for their last pixels.
TEST_F(I420OnProcessorTest, CoveringSliceIsConvertedToTheProgramsBytes) {
    const struct {
        unsigned w, h;
        const char* program;
    } cases[] = {
        {1920, 1080, "i420_bt709_plain"},
        {1920, 1080, "i420_bt709"},
        {70, 66, "i420_bt709_plain"},
        {128, 96, "i420_bt709_plain"},
    };
    uint32_t seed = 1;
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.w) + "x" + std::to_string(row.h) + " " + row.program);
        const size_t judged = Judged(), converted = Converted();
        for (int picture = 0; picture < 2; ++picture) {
            const Planes planes(row.w, row.h, seed += 3);
            const std::vector<uint8_t> pixels = Frame(
                row.w, row.h, row.program, planes, [](GsItemToolkit*) {}, WholePicture(row.w, row.h));
            EXPECT_EQ(Judged(), judged + 1) << "one judgement per placement";
            EXPECT_EQ(Converted(), converted + 1) << "the processor gives the program's bytes";
            EXPECT_TRUE(pixels == planes.Expected()) << "picture " << picture;
        }
    }
}

// A converted draw reads the planes band by band through framebuffers of its own, gives the whole
// picture's conversion, and puts back what it changed: the caller's read framebuffer, pack buffer and pack
// alignment, the texture of the active unit and the draw framebuffer. Sizes: fewer row pairs than bands
// (empty bands), bands of two or three rows starting on odd rows (their chroma rows shared with the next
// band), and heights that do not split evenly.
TEST_F(I420OnProcessorTest, ConvertedDrawGivesTheConversionAndKeepsTheCallersBindings) {
    const struct { unsigned w, h; } cases[] = {{96, 70}, {64, 2}, {46, 38}, {30, 50}, {2, 34}, {640, 362}};
    uint32_t seed = 21;
    for (const auto& size : cases) {
        const unsigned w = size.w, h = size.h;
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const Planes planes(w, h, seed += 3);
        GraphicsTexture* engine[3] = {planes.textures[0]->texture()->impl(),
                                      planes.textures[1]->texture()->impl(),
                                      planes.textures[2]->texture()->impl()};
        GraphicsTextureGL target(context_, GRAPHICS_FORMAT_RGBA, w, h);
        target.set_target_layout(GraphicsTextureGL::TargetLayout::kBgra);
        GraphicsTextureGL other(context_, GRAPHICS_FORMAT_RGBA, 4, 4);
        ASSERT_TRUE(target.Init(true));
        ASSERT_TRUE(other.Init(true));
        MutexLocker<GraphicsContextImpl> lock(context_);
        GLContextBinding binding(context_);
        ASSERT_TRUE(binding.ok());
        GLI420OnProcessor on_processor(context_);
        const GraphicsContext::I420Draw draw = [&](GraphicsTexture* const test[3]) {
            test[0]->BindShaderResource(0);
            test[1]->BindShaderResource(1);
            test[2]->BindShaderResource(2);
            const bool bound = context_->BindShader("i420_bt709_plain");
            const float fw = static_cast<float>(w), fh = static_cast<float>(h);
            if (bound) context_->DrawOpaqueRect(internal_transform({0.0f, 0.0f}, {fw, fh}, 0.0f), {fw, fh});
            context_->UnbindShader();
            for (int i = 0; i < 3; ++i)
                test[i]->ReleaseShaderResource();
            return bound;
        };
        ASSERT_TRUE(other.BindRenderTarget());
        other.ReleaseRenderTarget();
        ASSERT_TRUE(other.BindReadFrameBuffer());
        GLint read_framebuffer = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer);
        GLuint pack = 0;
        glGenBuffers(1, &pack);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, pack);
        glPixelStorei(GL_PACK_ALIGNMENT, 8);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        ASSERT_TRUE(target.BindRenderTarget());
        GLint draw_framebuffer = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_framebuffer);

        // The first draw judges the placement too; the second only converts.
        for (int picture = 0; picture < 2; ++picture) {
            ASSERT_TRUE(on_processor.Draw(engine, "whole", draw)) << "picture " << picture;
            const struct {
                const char* name;
                GLenum what;
                GLint was;
            } kept[] = {
                {"read framebuffer", GL_READ_FRAMEBUFFER_BINDING, read_framebuffer},
                {"draw framebuffer", GL_DRAW_FRAMEBUFFER_BINDING, draw_framebuffer},
                {"pack buffer", GL_PIXEL_PACK_BUFFER_BINDING, static_cast<GLint>(pack)},
                {"pack alignment", GL_PACK_ALIGNMENT, 8},
                {"texture", GL_TEXTURE_BINDING_2D, static_cast<GLint>(texture)},
                {"unpack buffer", GL_PIXEL_UNPACK_BUFFER_BINDING, 0},
            };
            for (const auto& row : kept) {
                GLint now = -1;
                glGetIntegerv(row.what, &now);
                EXPECT_EQ(now, row.was) << row.name << ", picture " << picture;
            }
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
        EXPECT_EQ(on_processor.converted(), 1u);

        target.ReleaseRenderTarget();
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteBuffers(1, &pack);
        glDeleteTextures(1, &texture);
        other.ReleaseReadFrameBuffer();
        std::vector<uint8_t> bgra(size_t{w} * h * 4), expected(bgra.size());
        ASSERT_TRUE(target.BindReadFrameBuffer());
        glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA, GL_UNSIGNED_BYTE,
                     bgra.data());
        target.ReleaseReadFrameBuffer();
        BgraFromI420Rows(I420Rows{planes.y.data(), w, planes.u.data(), w / 2, planes.v.data(), w / 2}, w, h,
                         0, h, expected.data(), size_t{w} * 4);
        EXPECT_TRUE(bgra == expected);
    }
}

// Placements where the texels do not lie one to one on the whole target are never judged: the program
// draws them (an opaque grey picture keeps its grey, wherever it lands).
TEST_F(I420OnProcessorTest, OtherPlacementsKeepTheProgramsPass) {
    constexpr unsigned kW = 128, kH = 96;
    const struct {
        const char* name;
        void (*place)(GsItemToolkit*);
        SliceRecord record;
    } cases[] = {
        {"moved a fifth of a pixel",
         [](GsItemToolkit* item) {
             item->MoveTo({0.2f, 0.0f});
         },
         WholePicture(kW, kH)},
        {"larger than the scene",
         [](GsItemToolkit* item) {
             item->Resize({kW + 2.0f, kH + 2.0f});
         },
         WholePicture(kW, kH)},
        {"cropped", [](GsItemToolkit*) {},
         [] {
             SliceRecord record = WholePicture(kW, kH);
             record.crop_size[0] = kW - 8;
             record.crop_size[1] = kH;
             return record;
         }()},
        {"half transparent", [](GsItemToolkit*) {},
         [] {
             SliceRecord record = WholePicture(kW, kH);
             record.transparency = 0.5f;
             return record;
         }()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const Planes planes(kW, kH, 7);
        const std::vector<uint8_t> pixels = Frame(kW, kH, "i420_bt709_plain", planes, row.place, row.record);
        EXPECT_EQ(pixels.size(), size_t{kW} * kH * 4);
        EXPECT_EQ(Judged(), 0u);
    }
}

// The judgement itself: a draw that gives other bytes than the conversion (here: the picture moved by a
// pixel, or nothing drawn) is refused, for good, and leaves the target as it was.
TEST_F(I420OnProcessorTest, DrawThatDiffersIsNeverReplaced) {
    constexpr unsigned kW = 64, kH = 64;
    const Planes planes(kW, kH, 11);
    GraphicsTexture* engine[3] = {planes.textures[0]->texture()->impl(),
                                  planes.textures[1]->texture()->impl(),
                                  planes.textures[2]->texture()->impl()};
    GraphicsTextureGL target(context_, GRAPHICS_FORMAT_RGBA, kW, kH);
    ASSERT_TRUE(target.Init(true));
    MutexLocker<GraphicsContextImpl> lock(context_);
    GLContextBinding binding(context_);
    ASSERT_TRUE(binding.ok());
    GLI420OnProcessor on_processor(context_);
    const struct {
        const char* name;
        GraphicsContext::I420Draw draw;
    } cases[] = {
        {"moved by a pixel",
         [&](GraphicsTexture* const test[3]) {
             test[0]->BindShaderResource(0);
             test[1]->BindShaderResource(1);
             test[2]->BindShaderResource(2);
             const bool bound = context_->BindShader("i420_bt709_plain");
             if (bound) context_->DrawOpaqueRect(internal_transform({1.0f, 0.0f}, {kW, kH}, 0.0f), {kW, kH});
             context_->UnbindShader();
             for (int i = 0; i < 3; ++i)
                 test[i]->ReleaseShaderResource();
             return bound;
         }},
        {"nothing drawn", [](GraphicsTexture* const[3]) { return false; }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(target.BindRenderTarget());
        glViewport(0, 0, kW, kH);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const std::string key = row.name;
        EXPECT_FALSE(on_processor.Draw(engine, key, row.draw));
        EXPECT_FALSE(on_processor.Draw(engine, key, row.draw)) << "judged once, refused again";
        target.ReleaseRenderTarget();
        std::vector<uint8_t> pixel(4);
        target.BindReadFrameBuffer();
        glReadPixels(kW / 2, kH / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        target.ReleaseReadFrameBuffer();
        EXPECT_EQ(pixel, (std::vector<uint8_t>{0, 0, 255, 255})) << "the target keeps its blue";
    }
    EXPECT_EQ(on_processor.judged(), 2u);
    EXPECT_EQ(on_processor.converted(), 0u);
}

// The chroma rows a band of target rows weighs, worked out by hand for an 8-row picture (chroma rows 0 to
// 3): a row weighs the chroma row at and the one before its position (even rows) or after it (odd rows),
// clamped at the edges.
TEST(I420ChromaRows, ABandWeighsTheRowsAroundItsRowsClampedAtTheEdges) {
    const struct {
        unsigned first, end, chroma_first, chroma_end;
    } cases[] = {
        {0, 1, 0, 1}, {0, 2, 0, 2}, {1, 2, 0, 2}, {2, 3, 0, 2}, {2, 4, 0, 3}, {3, 5, 1, 3},
        {5, 6, 2, 4}, {6, 8, 2, 4}, {7, 8, 3, 4}, {0, 8, 0, 4}, {4, 4, 0, 0}, {6, 12, 2, 4},
    };
    for (const auto& row : cases) {
        const I420RowRange chroma = I420ChromaRows(8, row.first, row.end);
        EXPECT_EQ(chroma.first, row.chroma_first) << "rows " << row.first << " to " << row.end;
        EXPECT_EQ(chroma.end, row.chroma_end) << "rows " << row.first << " to " << row.end;
    }
}

// Bands converted from their own rows alone (the luma rows and the chroma rows I420ChromaRows gives, copied
// between rows of other bytes, so that a row read from outside the window shows) give the rows of the whole
// picture converted at once: bands of one row, odd first rows, heights that do not split evenly, and bands
// at both edges.
TEST(BgraFromI420Window, ABandFromItsOwnRowsGivesTheWholePicturesRows) {
    const struct {
        unsigned w, h, bands;
    } cases[] = {{2, 2, 16}, {18, 6, 6}, {34, 38, 16}, {40, 66, 16}, {70, 30, 7}, {48, 1080, 16}};
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.w) + "x" + std::to_string(row.h) + " in " +
                     std::to_string(row.bands));
        const unsigned cw = row.w / 2;
        const std::vector<uint8_t> y = Noise(size_t{row.w} * row.h, 31),
                                   u = Noise(size_t{cw} * (row.h / 2), 32),
                                   v = Noise(size_t{cw} * (row.h / 2), 33);
        const size_t row_bytes = size_t{row.w} * 4;
        std::vector<uint8_t> whole(row_bytes * row.h);
        BgraFromI420Rows(I420Rows{y.data(), row.w, u.data(), cw, v.data(), cw}, row.w, row.h, 0, row.h,
                         whole.data(), row_bytes);
        for (unsigned band = 0; band < row.bands; ++band) {
            const unsigned first = row.h * band / row.bands, end = row.h * (band + 1) / row.bands;
            const I420RowRange chroma = I420ChromaRows(row.h, first, end);
            // One row of other bytes before and after each window.
            auto window = [](const std::vector<uint8_t>& plane, unsigned width, unsigned from, unsigned to) {
                std::vector<uint8_t> rows = Noise(size_t{width} * (to - from + 2), 99);
                std::copy(plane.begin() + std::ptrdiff_t{width} * from,
                          plane.begin() + std::ptrdiff_t{width} * to, rows.begin() + width);
                return rows;
            };
            const std::vector<uint8_t> band_y = window(y, row.w, first, end),
                                       band_u = window(u, cw, chroma.first, chroma.end),
                                       band_v = window(v, cw, chroma.first, chroma.end);
            std::vector<uint8_t> out(row_bytes * (end - first) + 1, 0xA5);
            BgraFromI420Window(
                I420Rows{band_y.data() + row.w, row.w, band_u.data() + cw, cw, band_v.data() + cw, cw}, first,
                chroma.first, row.w, row.h, first, end, out.data(), row_bytes);
            EXPECT_EQ(out.back(), 0xA5) << "band " << band << " wrote past its rows";
            out.pop_back();
            EXPECT_TRUE(std::equal(out.begin(), out.end(), whole.begin() + std::ptrdiff_t(row_bytes * first)))
                << "band " << band << " rows " << first << " to " << end;
        }
    }
}

}  // namespace
