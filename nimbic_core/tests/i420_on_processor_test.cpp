// The I420 slice program's picture computed on the processor: an opaque slice lying texel for pixel on the
// whole scene is converted there, to the very bytes the program draws, and only where the engine found it
// gives those bytes; every other placement keeps the program's pass.

#include <gtest/gtest.h>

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

}  // namespace
