// What the engine takes from a slice's program and record: when it is drawn without blending (and that an
// opaque picture drawn so gives the very pixels blending it gives), when it covers the scene so that the
// scene is not cleared first, and which units sample the quad's own coordinate.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "gl_test_support.h"
#include "graphics/gs_constant_buffer_wrapper.h"
#include "graphics/gs_device.h"
#include "graphics/gs_item_toolkit.h"
#include "graphics/gs_scene.h"
#include "graphics/gs_texture_wrapper.h"
#include "graphics/ref_counted_object.h"
#include "graphics/slice_record.h"

namespace {

using gltest::Full;
using gltest::Rect;
using gltest::RectsDraw;

constexpr float kQuarter = 1.5707963f;

// A record that shows the whole w x h picture, unadjusted.
SliceRecord Whole(float w, float h) {
    SliceRecord r{};
    r.origin_size[0] = r.crop_size[0] = w;
    r.origin_size[1] = r.crop_size[1] = h;
    return r;
}

SliceRecord Cropped(float w, float h, float left, float top, float cw, float ch) {
    SliceRecord r = Whole(w, h);
    r.crop_origin[0] = left;
    r.crop_origin[1] = top;
    r.crop_size[0] = cw;
    r.crop_size[1] = ch;
    return r;
}

SliceRecord With(SliceRecord r, float SliceRecord::*field, float value) {
    r.*field = value;
    return r;
}

SliceRecord Turned(SliceRecord r, float rotation) {
    r.media_rotation = rotation;
    return r;
}

struct OpaqueCase {
    const char* name;
    const char* program;
    SliceRecord record;
    unsigned texture_w, texture_h;  // texture 0
    bool opaque;
};

// The fault guarded: a draw taken as opaque that lets its ground through somewhere (a translucent record,
// a crop reaching past the picture, a program whose picture has alpha), which drawing it unblended would
// wipe out; and the common opaque cases (whole, cropped inside, turned) missed.
TEST(SliceDrawsOpaque, FollowsProgramTransparencyAndCrop) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SliceRecord whole = Whole(64, 32);
    const OpaqueCase cases[] = {
        {"whole", "i420_bt709", whole, 64, 32, true},
        {"plain_variant", "i420_bt709_plain", whole, 64, 32, true},
        {"rgba_picture_may_have_alpha", "rgba_crop", whole, 64, 32, false},
        {"bgra_picture_may_have_alpha", "bgra_crop", whole, 64, 32, false},
        {"other_program", "trans_move", whole, 64, 32, false},
        {"prefix_only", "i420_bt709_plainer", whole, 64, 32, false},
        {"zero_record_takes_texture_size", "i420_bt709", SliceRecord{}, 64, 32, true},
        {"zero_record_without_texture", "i420_bt709", SliceRecord{}, 0, 0, false},
        {"translucent", "i420_bt709", With(whole, &SliceRecord::transparency, 0.01f), 64, 32, false},
        {"invisible", "i420_bt709", With(whole, &SliceRecord::transparency, 1.0f), 64, 32, false},
        {"transparency_below_zero", "i420_bt709", With(whole, &SliceRecord::transparency, -0.5f), 64, 32,
         true},
        {"transparency_nan", "i420_bt709", With(whole, &SliceRecord::transparency, nan), 64, 32, false},
        {"adjusted_colour_stays_opaque", "i420_bt709", With(whole, &SliceRecord::contrast, 0.7f), 64, 32,
         true},
        {"crop_inside", "i420_bt709", Cropped(64, 32, 8, 4, 32, 16), 64, 32, true},
        {"crop_to_the_edges", "i420_bt709", Cropped(64, 32, 32, 16, 32, 16), 64, 32, true},
        {"crop_past_right", "i420_bt709", Cropped(64, 32, 40, 0, 32, 32), 64, 32, false},
        {"crop_past_bottom", "i420_bt709", Cropped(64, 32, 0, 1, 64, 32), 64, 32, false},
        {"crop_before_left", "i420_bt709", Cropped(64, 32, -2, 0, 32, 32), 64, 32, false},
        {"crop_size_nan", "i420_bt709", Cropped(64, 32, 0, 0, nan, 32), 64, 32, false},
        {"crop_origin_nan", "i420_bt709", Cropped(64, 32, nan, 0, 32, 32), 64, 32, false},
        {"quarter_turn", "i420_bt709", Turned(Whole(32, 64), kQuarter), 64, 32, true},
        {"half_turn_cropped", "i420_bt709", Turned(Cropped(64, 32, 8, 4, 32, 16), 2 * kQuarter), 64, 32,
         true},
        {"quarter_turn_crop_past", "i420_bt709", Turned(Cropped(32, 64, 0, 40, 32, 32), kQuarter), 64, 32,
         false},
        {"odd_turn_whole", "i420_bt709", Turned(whole, 0.4f), 64, 32, true},
        {"odd_turn_crop_inside", "i420_bt709", Turned(Cropped(64, 32, 0, 0, 32, 16), 0.4f), 64, 32, true},
        {"odd_turn_crop_past", "i420_bt709", Turned(Cropped(64, 32, 40, 0, 32, 32), 0.4f), 64, 32, false},
    };
    for (const OpaqueCase& c : cases) {
        EXPECT_EQ(SliceDrawsOpaque(c.program, &c.record, c.texture_w, c.texture_h), c.opaque) << c.name;
    }
    EXPECT_TRUE(SliceDrawsOpaque("i420_bt709", nullptr, 64, 32)) << "no record reads as zeros";
}

struct UnitsCase {
    const char* name;
    const char* program;
    SliceRecord record;
    bool record_known;
    unsigned units;  // bit i: unit i
};

// The fault guarded: a unit read at its nearest texel although the program moves, scales or turns its
// lookup there (a crop, a media rotation, a transition's shift), which blocks or shifts the picture.
TEST(UnitsSampledAtQuadCoordinate, OnlyUncroppedUnturnedSlicesAndRgba) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SliceRecord whole = Whole(64, 32);
    const UnitsCase cases[] = {
        {"rgba_needs_no_record", "rgba", SliceRecord{}, false, 0b1},
        {"i420_every_plane", "i420_bt709", whole, true, 0b111},
        {"i420_plain", "i420_bt709_plain", whole, true, 0b111},
        {"rgba_crop_picture_only", "rgba_crop", whole, true, 0b1},
        {"bgra_crop_plain", "bgra_crop_plain", whole, true, 0b1},
        {"record_unknown", "i420_bt709", whole, false, 0},
        {"zero_record", "i420_bt709", SliceRecord{}, true, 0b111},
        {"zero_crop_width", "i420_bt709", Cropped(64, 32, 8, 4, 0, 16), true, 0b111},
        {"whole_crop_of_texture_size", "i420_bt709", Cropped(0, 0, 0, 0, 64, 32), true, 0b111},
        {"crop_of_another_size", "i420_bt709", Cropped(0, 0, 0, 0, 32, 32), true, 0},
        {"cropped", "i420_bt709", Cropped(64, 32, 8, 4, 32, 16), true, 0},
        {"crop_moved", "i420_bt709", Cropped(64, 32, 1, 0, 64, 32), true, 0},
        {"crop_nan", "i420_bt709", Cropped(64, 32, 0, 0, nan, 32), true, 0},
        {"picture_size_nan", "i420_bt709", Cropped(nan, 32, 0, 0, 0, 0), true, 0},
        {"quarter_turn", "i420_bt709", Turned(Whole(32, 64), kQuarter), true, 0},
        {"half_turn", "rgba_crop", Turned(whole, 2 * kQuarter), true, 0},
        {"adjusted_colours_still_qualify", "rgba_crop", With(whole, &SliceRecord::hue, 0.5f), true, 0b1},
        {"translucent_still_qualifies", "i420_bt709", With(whole, &SliceRecord::transparency, 0.5f), true,
         0b111},
        {"transition_moves_its_lookups", "trans_move", SliceRecord{}, true, 0},
        {"transition_scales_its_lookups", "scale_in", SliceRecord{}, true, 0},
        {"plain_suffix_alone", "_plain", whole, true, 0},
    };
    for (const UnitsCase& c : cases) {
        EXPECT_EQ(UnitsSampledAtQuadCoordinate(c.program, c.record_known ? &c.record : nullptr, 64, 32),
                  c.units)
            << c.name;
    }
}

// Draws rectangles into a scene and reads it back.
class OpaqueDrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device_ = gltest::MakeDevice();
        ASSERT_TRUE(device_) << "no EGL context on this machine";
    }
    void TearDown() override {
        textures_.clear();
        device_.reset();
    }

    std::vector<uint8_t> Render(unsigned width, unsigned height, std::vector<Rect> rects) {
        return gltest::RenderRects(device_.get(), width, height, std::move(rects));
    }

    GraphicsTexture* Texture(unsigned w, unsigned h, const std::vector<uint8_t>& rgba) {
        textures_.emplace_back(device_->CreateTexture(GRAPHICS_FORMAT_RGBA, w, h));
        EXPECT_TRUE(textures_.back());
        if (textures_.back()) textures_.back()->Update(rgba.data(), w * 4);
        return textures_.back().get();
    }

    // Pseudo-random colours, alpha 255: any filtering or shift shows.
    GraphicsTexture* Noise(unsigned w, unsigned h, unsigned seed) {
        std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < bytes.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            bytes[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(seed >> 16);
        }
        return Texture(w, h, bytes);
    }

    std::unique_ptr<GraphicsDeviceEGL> device_;
    std::vector<std::unique_ptr<GraphicsTexture>> textures_;
};

// An opaque picture over a noisy ground, placed 1:1, off the pixel grid, scaled both ways and turned (so
// filtering, partly covered edges and the ground beside it all take part): drawn without blending it gives
// the same bytes as blended over its ground, and the blending state after it is what it was.
TEST_F(OpaqueDrawTest, UnblendedOpaquePictureEqualsBlendedOne) {
    GraphicsTexture* ground = Noise(64, 48, 3);
    GraphicsTexture* picture = Noise(20, 12, 11);
    const internal_transform placements[] = {
        {{-10, 4}, {20, 12}, 0},  {{5.5f, -3.25f}, {20, 12}, 0}, {{0, 0}, {47, 29}, 0}, {{3, 1}, {13, 7}, 0},
        {{0, 0}, {40, 24}, 0.3f}, {{-7, 5}, {20, 12}, -2.1f},    {{0, 0}, {64, 48}, 0},
    };
    for (const internal_transform& t : placements) {
        SCOPED_TRACE(testing::Message() << "at " << t.pos.x << ", " << t.pos.y << " size " << t.size.x
                                        << " x " << t.size.y << " turned " << t.rotation);
        const auto blended =
            Render(64, 48,
                   {Rect{"rgba", ground, nullptr, Full(64, 48)}, Rect{"rgba", picture, nullptr, t, false},
                    Rect{"rgba", ground, nullptr, {{20, 20}, {8, 8}, 0}, false}});
        const auto unblended =
            Render(64, 48,
                   {Rect{"rgba", ground, nullptr, Full(64, 48)}, Rect{"rgba", picture, nullptr, t, true},
                    Rect{"rgba", ground, nullptr, {{20, 20}, {8, 8}, 0}, false}});
        ASSERT_FALSE(blended.empty());
        EXPECT_EQ(blended, unblended);
    }
}

// A picture with alpha drawn without blending replaces its ground, alpha and all: what the decision must
// never let through (and proof that the draw really goes unblended).
TEST_F(OpaqueDrawTest, UnblendedPictureWithAlphaReplacesItsGround) {
    const std::vector<uint8_t> half_red = {255, 0, 0, 128, 255, 0, 0, 128, 255, 0, 0, 128, 255, 0, 0, 128};
    const std::vector<uint8_t> white(16, 255);
    GraphicsTexture* ground = Texture(2, 2, white);
    GraphicsTexture* picture = Texture(2, 2, half_red);
    const auto blended = Render(
        8, 8, {Rect{"rgba", ground, nullptr, Full(8, 8)}, Rect{"rgba", picture, nullptr, Full(8, 8), false}});
    const auto unblended = Render(
        8, 8, {Rect{"rgba", ground, nullptr, Full(8, 8)}, Rect{"rgba", picture, nullptr, Full(8, 8), true}});
    ASSERT_EQ(blended.size(), 8u * 8 * 4);
    ASSERT_EQ(unblended.size(), blended.size());
    EXPECT_NEAR(blended[1], 127, 2) << "half the white shows through";
    EXPECT_EQ(blended[3], 255);
    EXPECT_EQ(unblended[1], 0);
    EXPECT_EQ(unblended[3], 128);
}

}  // namespace

namespace {

// Draws `rects` with PlanesPairing's pairing in the middle of the pass: the pass must go on as if it had
// not happened.
class PairingDraw : public GraphicsScene::DrawCallback {
  public:
    PairingDraw(GraphicsContextGL* context, RectsDraw* rects, GraphicsTexture* first, GraphicsTexture* second,
                GraphicsPlanePair* pair)
        : context_(context), rects_(rects), first_(first), second_(second), pair_(pair) {}
    void Draw() override {
        paired_ = context_->PairPlanes(first_, second_, *pair_);
        rects_->Draw();
    }
    bool paired() const { return paired_; }

  private:
    GraphicsContextGL* const context_;
    RectsDraw* const rects_;
    GraphicsTexture* const first_;
    GraphicsTexture* const second_;
    GraphicsPlanePair* const pair_;
    bool paired_ = false;
};

class PlanesPairing : public OpaqueDrawTest {
  protected:
    GraphicsTexture* Plane(unsigned w, unsigned h, unsigned seed) {
        std::vector<uint8_t> bytes(static_cast<size_t>(w) * h);
        for (uint8_t& b : bytes) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<uint8_t>(seed >> 16);
        }
        textures_.emplace_back(device_->CreateTexture(GRAPHICS_FORMAT_R8, w, h));
        EXPECT_TRUE(textures_.back());
        if (textures_.back()) textures_.back()->Update(bytes.data(), w);
        return textures_.back().get();
    }
    // One frame of a scene whose draw pairs the planes before its rectangles.
    bool PairIn(unsigned w, unsigned h, std::vector<Rect> rects, GraphicsTexture* first,
                GraphicsTexture* second, GraphicsPlanePair* pair, std::vector<uint8_t>* pixels) {
        std::unique_ptr<GraphicsScene> scene(device_->CreateScene(w, h));
        EXPECT_TRUE(scene);
        if (!scene) return false;
        RectsDraw rects_draw(device_->context(), w, h);
        rects_draw.Set(std::move(rects));
        PairingDraw draw(device_->context(), &rects_draw, first, second, pair);
        scene->Attach(&draw);
        scene->AddRef();
        device_->OutputFrame(0, 0);
        scene->Detach();
        *pixels = gltest::ReadTexture(device_->context(), scene->texture());
        return draw.paired();
    }
    // The R and G bytes of the pair texture, rows as GL keeps them.
    std::vector<uint8_t> PairBytes(const GraphicsPlanePair& pair) {
        std::vector<uint8_t> rgba = gltest::ReadTexture(device_->context(), pair.texture.get());
        std::vector<uint8_t> rg;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rg.push_back(rgba[i]);
            rg.push_back(rgba[i + 1]);
        }
        return rg;
    }
    std::vector<uint8_t> PlaneBytes(GraphicsTexture* a, GraphicsTexture* b) {
        // Each plane drawn alone by "rgba" at 1:1 comes back as (byte, 0, 0, 255).
        const auto first =
            Render(a->width(), a->height(), {Rect{"rgba", a, nullptr, Full(a->width(), a->height())}});
        const auto second =
            Render(b->width(), b->height(), {Rect{"rgba", b, nullptr, Full(b->width(), b->height())}});
        std::vector<uint8_t> rg;
        for (size_t i = 0; i < first.size() && i < second.size(); i += 4) {
            rg.push_back(first[i]);
            rg.push_back(second[i]);
        }
        return rg;
    }
};

// The pair holds both planes byte for byte, is made again only for new pictures (an upload to either
// plane, or other planes), and pairing inside a pass leaves the pass's target, viewport, blending and
// program as they were. The faults guarded: a stale pair after an upload, a pair of shifted or filtered
// texels, and a pass that goes on drawing into the pair.
TEST_F(PlanesPairing, PairsBothPlanesTexelForTexelAndFollowsUploads) {
    GraphicsTexture* u = Plane(19, 11, 1);
    GraphicsTexture* v = Plane(19, 11, 2);
    GraphicsTexture* ground = Noise(24, 16, 3);
    GraphicsTexture* picture = Noise(10, 6, 4);
    const std::vector<Rect> rects = {Rect{"rgba", ground, nullptr, Full(24, 16)},
                                     Rect{"rgba", picture, nullptr, {{1.5f, -2}, {13, 7}, 0.3f}}};
    const auto plain = Render(24, 16, rects);
    GraphicsPlanePair pair;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(PairIn(24, 16, rects, u, v, &pair, &pixels));
    EXPECT_EQ(pixels, plain) << "the pass goes on as without pairing";
    ASSERT_TRUE(pair.texture);
    EXPECT_EQ(pair.texture->width(), 19u);
    EXPECT_EQ(pair.texture->height(), 11u);
    EXPECT_EQ(PairBytes(pair), PlaneBytes(u, v));
    const GraphicsTexture* made = pair.texture.get();

    // The same pictures: kept as they are.
    const uint64_t first = pair.first;
    ASSERT_TRUE(PairIn(24, 16, rects, u, v, &pair, &pixels));
    EXPECT_EQ(pair.texture.get(), made);
    EXPECT_EQ(pair.first, first);

    // A new picture in V: the pair follows it.
    std::vector<uint8_t> flat(19 * 11, 77);
    v->Update(flat.data(), 19);
    ASSERT_TRUE(PairIn(24, 16, rects, u, v, &pair, &pixels));
    EXPECT_EQ(pixels, plain);
    EXPECT_EQ(PairBytes(pair), PlaneBytes(u, v));
    EXPECT_EQ(PairBytes(pair)[1], 77);

    // Planes of another size: a pair of their size.
    GraphicsTexture* u2 = Plane(8, 5, 5);
    GraphicsTexture* v2 = Plane(8, 5, 6);
    ASSERT_TRUE(PairIn(24, 16, rects, u2, v2, &pair, &pixels));
    EXPECT_EQ(pair.texture->width(), 8u);
    EXPECT_EQ(PairBytes(pair), PlaneBytes(u2, v2));

    // Planes that do not pair: other sizes, or not one byte each.
    EXPECT_FALSE(PairIn(24, 16, rects, u, v2, &pair, &pixels));
    EXPECT_FALSE(PairIn(24, 16, rects, u, ground, &pair, &pixels));
    EXPECT_FALSE(PairIn(24, 16, rects, u, nullptr, &pair, &pixels));
}

// Planes paired a band of rows at a time: wide planes whose rows split into several bands, the last one
// short, and a band of a few rows; the pair still holds both planes byte for byte, rows in place.
TEST_F(PlanesPairing, WidePlanesPairBandByBand) {
    GraphicsTexture* ground = Noise(24, 16, 3);
    const std::vector<Rect> rects = {Rect{"rgba", ground, nullptr, Full(24, 16)}};
    const auto plain = Render(24, 16, rects);
    const struct { unsigned w, h; } cases[] = {{960, 540}, {1000, 100}, {8000, 70}, {4096, 3}};
    unsigned seed = 40;
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.w) + "x" + std::to_string(row.h));
        GraphicsTexture* u = Plane(row.w, row.h, ++seed);
        GraphicsTexture* v = Plane(row.w, row.h, ++seed);
        GraphicsPlanePair pair;
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(PairIn(24, 16, rects, u, v, &pair, &pixels));
        EXPECT_EQ(pixels, plain);
        EXPECT_TRUE(PairBytes(pair) == PlaneBytes(u, v));
    }
}

}  // namespace

namespace {

std::string GlslAsset(const std::string& name) {
    std::ifstream file(std::string(CUTLOOM_GLSL_DIR) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

template <class T, class... Args>
T* Make(Args&&... args) {
    auto* object = new RefCountedObject<T>(std::forward<Args>(args)...);
    object->AddRef();
    return object;
}

// Registers the I420 slice program as the bundle builds it: slice.glsl pasted in for its include.
bool RegisterSliceProgram(GsDevice* device) {
    std::string fragment = GlslAsset("i420_bt709.p.glsl");
    const std::string include = "#include \"slice.glsl\"";
    const size_t at = fragment.find(include);
    if (at == std::string::npos) return false;
    fragment.replace(at, include.size(), GlslAsset("slice.glsl"));
    return device->AddShader("i420_bt709", GlslAsset("slice.v.glsl").c_str(), fragment.c_str());
}

GsTextureWrapper* FlatTexture(int32_t format, unsigned bytes_per_pixel, unsigned w, unsigned h,
                              uint8_t value) {
    const std::vector<uint8_t> bytes(size_t{w} * h * bytes_per_pixel, value);
    return Make<GsTextureWrapper>(bytes.data(), w * bytes_per_pixel, format, w, h);
}

// A slice item a pixel or two across, its whole picture turned a quarter, over an opaque ground: a pixel on
// its edge is covered where the picture coordinate runs past the programs' slack, and the program leaves
// it transparent. Drawn blended the ground shows there; the fault guarded is the item drawn unblended as
// opaque, which punches a transparent hole into the scene.
TEST(SliceItemDraw, TinyOpaqueSliceLeavesNoHoleInItsGround) {
    ASSERT_TRUE(GsDevice::CreateDefaultDevice(false)) << "no EGL context on this machine";
    GsDevice* device = GsDevice::DefaultDevice();
    ASSERT_TRUE(RegisterSliceProgram(device));

    GsScene* scene = Make<GsScene>(40u, 32u);
    GsItemToolkit* ground = Make<GsItemToolkit>(40.0f, 32.0f);
    ground->SetShader("rgba");
    GsTextureWrapper* ground_texture = FlatTexture(0, 4, 40, 32, 200);
    GsTextureWrapper* ground_slots[4] = {ground_texture, nullptr, nullptr, nullptr};
    ground->SetTexture(ground_slots);
    GsItemToolkit* item = Make<GsItemToolkit>(33.681915f, 1.5601857f);
    item->SetShader("i420_bt709");
    item->MoveTo({2.1068974f, 3.1808338f});
    item->SetRotation(0.91268277f);
    GsTextureWrapper* planes[4] = {FlatTexture(2, 1, 9, 3, 90), FlatTexture(2, 1, 5, 2, 60),
                                   FlatTexture(2, 1, 5, 2, 170), nullptr};
    item->SetTexture(planes);
    GsConstantBufferWrapper* buffer = Make<GsConstantBufferWrapper>(uint32_t{sizeof(SliceRecord)});
    SliceRecord record{};
    record.origin_size[0] = 9;
    record.origin_size[1] = 3;
    record.media_rotation = -kQuarter;
    buffer->Update(&record, sizeof(record));
    item->SetConstantBuffer(buffer);
    scene->AddItem(ground);
    scene->AddItem(item);
    scene->MarkUsed();
    device->OutputFrame(0, 0);
    auto* context = static_cast<GraphicsDeviceEGL*>(device->impl())->context();
    const std::vector<uint8_t> pixels = gltest::ReadTexture(context, scene->impl()->texture());
    ASSERT_EQ(pixels.size(), 40u * 32u * 4u);
    int holes = 0;
    for (size_t i = 3; i < pixels.size(); i += 4)
        holes += pixels[i] != 255;
    EXPECT_EQ(holes, 0) << "pixels the slice made transparent";

    scene->UnmarkUsed();
    scene->RemoveItem(item);
    scene->RemoveItem(ground);
    for (GsTextureWrapper* texture : {planes[0], planes[1], planes[2], ground_texture})
        texture->Release();
    buffer->Release();
    item->Release();
    ground->Release();
    scene->Release();
    GsDevice::DestroyDefaultDevice();
}

// A full-picture opaque slice that covers the whole scene lets the engine skip the scene's clear. Each row
// draws a white slice over the whole scene, then changes it; the second picture must never show the first
// where the slice no longer paints opaquely: those pixels are the opaque black ground.
struct CoverCase {
    const char* name;
    void (*change)(GsItemToolkit* item, SliceRecord* record);
    bool covers;  // whether the changed slice still paints every pixel white
};

TEST(SliceItemDraw, LastPictureNeverShowsWhereTheNextSliceLeavesGround) {
    ASSERT_TRUE(GsDevice::CreateDefaultDevice(false)) << "no EGL context on this machine";
    GsDevice* device = GsDevice::DefaultDevice();
    ASSERT_TRUE(RegisterSliceProgram(device));
    auto* context = static_cast<GraphicsDeviceEGL*>(device->impl())->context();

    constexpr unsigned kW = 128, kH = 96;  // large enough to be drawn unblended
    const CoverCase cases[] = {
        {"unchanged", [](GsItemToolkit*, SliceRecord*) {}, true},
        {"moved a pixel",
         [](GsItemToolkit* item, SliceRecord*) {
             item->MoveTo({1.0f, 0.0f});
         },
         false},
        {"moved a fifth of a pixel",
         [](GsItemToolkit* item, SliceRecord*) {
             item->MoveTo({0.2f, 0.0f});
         },
         true},
        {"shrunk",
         [](GsItemToolkit* item, SliceRecord*) {
             item->Resize({kW - 4.0f, kH - 4.0f});
         },
         false},
        {"turned", [](GsItemToolkit* item, SliceRecord*) { item->SetRotation(0.1f); }, false},
        {"half transparent", [](GsItemToolkit*, SliceRecord* record) { record->transparency = 0.5f; }, false},
        {"cropped",
         [](GsItemToolkit*, SliceRecord* record) {
             record->crop_origin[0] = 8;
             record->crop_size[0] = kW - 16;
             record->crop_size[1] = kH;
         },
         true},
        {"hidden", [](GsItemToolkit* item, SliceRecord*) { item->SetVisible(false); }, false},
    };
    for (const CoverCase& row : cases) {
        SCOPED_TRACE(row.name);
        GsScene* scene = Make<GsScene>(kW, kH);
        GsItemToolkit* item = Make<GsItemToolkit>(static_cast<float>(kW), static_cast<float>(kH));
        item->SetShader("i420_bt709");
        GsTextureWrapper* planes[4] = {FlatTexture(2, 1, kW, kH, 235), FlatTexture(2, 1, kW / 2, kH / 2, 128),
                                       FlatTexture(2, 1, kW / 2, kH / 2, 128), nullptr};
        item->SetTexture(planes);
        GsConstantBufferWrapper* buffer = Make<GsConstantBufferWrapper>(uint32_t{sizeof(SliceRecord)});
        SliceRecord record = Whole(kW, kH);
        buffer->Update(&record, sizeof(record));
        item->SetConstantBuffer(buffer);
        scene->AddItem(item);
        scene->MarkUsed();
        device->OutputFrame(0, 0);
        std::vector<uint8_t> pixels = gltest::ReadTexture(context, scene->impl()->texture());
        ASSERT_EQ(pixels.size(), size_t{kW} * kH * 4);
        ASSERT_EQ(pixels[0], 255) << "the first picture is white";

        row.change(item, &record);
        buffer->Update(&record, sizeof(record));
        device->OutputFrame(0, 0);
        pixels = gltest::ReadTexture(context, scene->impl()->texture());
        int white = 0, opaque = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            white += pixels[i] == 255 && pixels[i + 1] == 255 && pixels[i + 2] == 255;
            opaque += pixels[i + 3] == 255;
        }
        EXPECT_EQ(opaque, static_cast<int>(kW * kH)) << "the scene stays opaque";
        // Where the changed slice leaves ground (or blends over it), a skipped clear would show the first
        // picture's white instead.
        if (row.covers) {
            EXPECT_EQ(white, static_cast<int>(kW * kH));
        } else {
            EXPECT_LT(white, static_cast<int>(kW * kH));
        }

        scene->UnmarkUsed();
        scene->RemoveItem(item);
        for (GsTextureWrapper* texture : {planes[0], planes[1], planes[2]})
            texture->Release();
        buffer->Release();
        item->Release();
        scene->Release();
    }
    GsDevice::DestroyDefaultDevice();
}

// One scene of kW x kH on the default device with a full-picture I420 slice over it, whose planes are white
// or grey. A grey picture shows no pixel as bright as the white one: a brighter pixel is the last picture
// left under a draw that did not cover it.
class CoveringSliceTest : public ::testing::Test {
  protected:
    static constexpr unsigned kW = 128, kH = 96;

    void SetUp() override {
        ASSERT_TRUE(GsDevice::CreateDefaultDevice(false)) << "no EGL context on this machine";
        device_ = GsDevice::DefaultDevice();
        context_ = static_cast<GraphicsDeviceEGL*>(device_->impl())->context();
        scene_ = Make<GsScene>(kW, kH);
        slice_ = Make<GsItemToolkit>(static_cast<float>(kW), static_cast<float>(kH));
        slice_->SetShader("i420_bt709");
        for (auto* planes : {white_, grey_}) {
            const uint8_t y = planes == white_ ? 235 : 126;
            planes[0] = FlatTexture(2, 1, kW, kH, y);
            planes[1] = FlatTexture(2, 1, kW / 2, kH / 2, 128);
            planes[2] = FlatTexture(2, 1, kW / 2, kH / 2, 128);
        }
        slice_->SetTexture(white_);
        buffer_ = Make<GsConstantBufferWrapper>(uint32_t{sizeof(SliceRecord)});
        const SliceRecord record = Whole(kW, kH);
        buffer_->Update(&record, sizeof(record));
        slice_->SetConstantBuffer(buffer_);
        scene_->AddItem(slice_);
        scene_->MarkUsed();
    }

    void TearDown() override {
        if (!device_) return;
        scene_->UnmarkUsed();
        scene_->RemoveItem(slice_);
        for (GsTextureWrapper** planes : {white_, grey_}) {
            for (int i = 0; i < 3; ++i)
                planes[i]->Release();
        }
        buffer_->Release();
        slice_->Release();
        scene_->Release();
        GsDevice::DestroyDefaultDevice();
    }

    struct Picture {
        int stale = 0;        // brighter than the grey picture
        int transparent = 0;  // alpha below 255
        int grey = 0;
    };
    Picture Read() {
        const std::vector<uint8_t> pixels = gltest::ReadTexture(context_, scene_->impl()->texture());
        EXPECT_EQ(pixels.size(), size_t{kW} * kH * 4);
        Picture picture;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            picture.stale += pixels[i] > 140 || pixels[i + 1] > 140 || pixels[i + 2] > 140;
            picture.transparent += pixels[i + 3] != 255;
            picture.grey += pixels[i] > 100 && pixels[i] <= 140;
        }
        return picture;
    }

    GsDevice* device_ = nullptr;
    GraphicsContextGL* context_ = nullptr;
    GsScene* scene_ = nullptr;
    GsItemToolkit* slice_ = nullptr;
    GsTextureWrapper* white_[4] = {};
    GsTextureWrapper* grey_[4] = {};
    GsConstantBufferWrapper* buffer_ = nullptr;
};

// A quad that reaches every edge in numbers but that the rasteriser does not draw whole: infinite, or so
// large that llvmpipe drops half of it. The scene must be cleared under it (what it leaves is ground, never
// the white picture before it).
TEST_F(CoveringSliceTest, QuadTooLargeToRasteriseLeavesNoStalePicture) {
    ASSERT_TRUE(RegisterSliceProgram(device_));
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        gs_vec2 size;
    } cases[] = {
        {"infinite", {inf, inf}},
        {"infinitely wide", {inf, static_cast<float>(kH)}},
        {"infinitely wide, mirrored", {-inf, static_cast<float>(kH)}},
        {"ten billion pixels across", {1e10f, 1e10f}},
        {"the largest float across", {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        slice_->Resize({static_cast<float>(kW), static_cast<float>(kH)});
        slice_->SetTexture(white_);
        device_->OutputFrame(0, 0);
        ASSERT_EQ(Read().stale, static_cast<int>(kW * kH)) << "the first picture is white";
        slice_->Resize(row.size);
        slice_->SetTexture(grey_);
        device_->OutputFrame(0, 0);
        const Picture picture = Read();
        EXPECT_EQ(picture.stale, 0);
        EXPECT_EQ(picture.transparent, 0);
    }
}

// A slice judged to cover the scene but whose program is not registered (or failed to build) draws
// nothing: the scene must be the opaque black ground, not the transparent texture of its first frame nor
// the picture before.
TEST_F(CoveringSliceTest, CoveringSliceWithoutItsProgramLeavesTheGround) {
    GsItemToolkit* ground = Make<GsItemToolkit>(static_cast<float>(kW), static_cast<float>(kH));
    ground->SetShader("rgba");
    GsTextureWrapper* white = FlatTexture(0, 4, kW, kH, 255);
    GsTextureWrapper* slots[4] = {white, nullptr, nullptr, nullptr};
    ground->SetTexture(slots);
    ground->SetVisible(false);
    scene_->RemoveItem(slice_);
    scene_->AddItem(ground);
    scene_->AddItem(slice_);
    const bool ground_shown[] = {false, true, false};
    for (bool shown : ground_shown) {
        SCOPED_TRACE(shown ? "white ground shown" : "ground hidden");
        ground->SetVisible(shown);
        device_->OutputFrame(0, 0);
        const Picture picture = Read();
        EXPECT_EQ(picture.transparent, 0);
        EXPECT_EQ(picture.stale, shown ? static_cast<int>(kW * kH) : 0);
    }
    scene_->RemoveItem(ground);
    white->Release();
    ground->Release();
}

// Another thread turns the slice back and forth while frames are output (as the UI thread changes items
// unlocked while the render thread draws): a frame judged on the unturned slice but drawn turned would
// leave the last picture in its corners. Every other frame is grey and must never show the white one.
TEST_F(CoveringSliceTest, SliceTurnedOnAnotherThreadNeverLeavesTheLastPicture) {
    ASSERT_TRUE(RegisterSliceProgram(device_));
    std::atomic<bool> stop{false};
    // Thread hand-off: this thread writes the rotation atomically, the frames below read it.
    std::thread turning([&] {
        bool turned = false;
        while (!stop.load()) {
            turned = !turned;
            slice_->SetRotation(turned ? 0.3f : 0.0f);
        }
    });
    int stale_frames = 0;
    int turned_frames = 0;
    for (int frame = 0; frame < 400; ++frame) {
        slice_->SetTexture(frame % 2 ? grey_ : white_);
        device_->OutputFrame(0, 0);
        if (frame % 2 == 0) continue;
        const Picture picture = Read();
        stale_frames += picture.stale > 0;
        turned_frames += picture.grey < static_cast<int>(kW * kH);
        EXPECT_EQ(picture.transparent, 0);
    }
    stop.store(true);
    turning.join();
    EXPECT_EQ(stale_frames, 0);
    EXPECT_GT(turned_frames, 0) << "the slice was never drawn turned";
}

}  // namespace
