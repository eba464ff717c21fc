// The bundle's GLSL programs on the real media core (Mesa's software renderer under scripts/test.sh): they
// are registered by name as start-up registers them, items are drawn with them into a scene, and the scene
// is read back through a raw NV12 output, the export's road. The library is opened from this program's own
// folder, as the App opens it; nothing of the media core is linked.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "asset_bundle.h"
#include "assets_glsl_reference.h"

namespace {

using LogHandler = void (*)(int, const char*, va_list, void*);
using RawFrameCallback = void (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, uint32_t, uint32_t,
                                  int64_t);

void* Library() {
    static void* library = [] {
        char exe[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
        dir = dir.substr(0, dir.rfind('/'));
        return dlopen((dir + "/libnimbic_export.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    }();
    return library;
}

template <class F>
F Bind(const char* name) {
    void* symbol = Library() ? dlsym(Library(), name) : nullptr;
    if (!symbol) ADD_FAILURE() << "missing export " << name;
    return reinterpret_cast<F>(symbol);
}

#define NB_FN(ret, name, ...) ret (*const name)(__VA_ARGS__) = Bind<ret (*)(__VA_ARGS__)>(#name)

struct Api {
    NB_FN(void*, nb_set_log_handle, LogHandler, void*);
    NB_FN(bool, createGsDevice, void);
    NB_FN(void, destroyGsDevice, void);
    NB_FN(bool, gsDeviceAddShader, const char*, const char*, const char*);
    NB_FN(bool, gsDeviceInitThreadContext, void);
    NB_FN(void, gsDeviceUninitThreadContext, void);
    NB_FN(void, gsDeviceHandleFilter, void);
    NB_FN(void, gsDeviceOutputFrame, uint64_t, uint32_t);
    NB_FN(void*, createGsScene, uint32_t, uint32_t);
    NB_FN(void, destroyGsScene, void*);
    NB_FN(void, gsSceneAddItem, void*, void*);
    NB_FN(void, gsSceneSortItem, void*);
    NB_FN(void*, createGsItem, float, float);
    NB_FN(void, destroyGsItem, void*);
    NB_FN(void, gsItemSetZValue, void*, int32_t);
    NB_FN(void, gsItemSetPos, void*, float, float);
    NB_FN(void, gsItemSetSize, void*, float, float);
    NB_FN(void, gsItemSetShader, void*, const char*);
    NB_FN(void, gsItemSetTexture, void*, void* const*);
    NB_FN(void, gsItemSetConstantBuffer, void*, void*);
    NB_FN(void*, createGsTexture, const uint8_t*, uint32_t, int, uint32_t, uint32_t);
    NB_FN(void, destroyGsTexture, void*);
    NB_FN(void*, createGsConstantBuffer, uint32_t);
    NB_FN(void, destroyGsConstantBuffer, void*);
    NB_FN(void, gsConstantBufferUpdate, void*, const void*, uint32_t);
    NB_FN(void*, createGsFilter, uint32_t, uint32_t);
    NB_FN(void, destroyGsFilter, void*);
    NB_FN(void, gsFilterAttach, void*);
    NB_FN(void, gsFilterSetGsItem, void*, void*);
    NB_FN(void*, gsFilterGetOutputTexture, void*);
    NB_FN(void*, createGsOutputRaw, void*, uint32_t, uint32_t);
    NB_FN(void, destroyGsOutputRaw, void*);
    NB_FN(bool, gsOutputRawStart, void*, RawFrameCallback);
    NB_FN(void, gsOutputRawStop, void*);
};

// The programs in start-up's registration order.
const char* const kPrograms[] = {"i420_bt709",     "rgba_crop",  "bgra_crop",   "clip_banding", "clip_box",
                                 "clip_circle",    "clip_cross", "clip_herase", "clip_open",    "clip_radial",
                                 "clip_winshades", "over_black", "over_cross",  "over_white",   "scale_boxes",
                                 "scale_in",       "trans_move"};

std::mutex g_logMutex;
std::string g_log;  // guarded by g_logMutex (the media core may log from its own threads)

void OnLog(int, const char* fmt, va_list args, void*) {
    char line[4096];
    vsnprintf(line, sizeof(line), fmt, args);
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log += line;
    g_log += '\n';
}

// The per-pixel slice program the folded ones are compared with.
constexpr const char* kReference = "reference_slice_rgba";

struct Startup {
    bool device = false;
    bool referenceLinked = false;
    std::vector<bool> linked;
    std::string log;
};
Startup g_startup;

// What start-up does: one device, then the 17 programs (vertex and fragment shaders) read from the
// bundle and registered in order.
class MediaCoreEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!Library()) return;
        Api api;
        api.nb_set_log_handle(&OnLog, nullptr);
        g_startup.device = api.createGsDevice() && api.gsDeviceInitThreadContext();
        if (!g_startup.device) return;
        for (const char* name : kPrograms) {
            const QByteArray vertex = cutloom::AssetBundle::read(cutloom::AssetBundle::vertexShaderOf(name));
            const QByteArray fragment =
                cutloom::AssetBundle::read(QStringLiteral("assets/glsl/%1.p.glsl").arg(name));
            g_startup.linked.push_back(api.gsDeviceAddShader(name, vertex.constData(), fragment.constData()));
        }
        g_startup.referenceLinked = api.gsDeviceAddShader(
            kReference, cutloom::AssetBundle::read("assets/glsl/tex.v.glsl").constData(),
            assets_glsl_test::kPerPixelSliceProgram);
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_startup.log = g_log;
    }
    void TearDown() override {
        if (!g_startup.device) return;
        Api api;
        api.gsDeviceUninitThreadContext();
        api.destroyGsDevice();
        api.nb_set_log_handle(nullptr, nullptr);
    }
};
[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new MediaCoreEnvironment);

// --- pictures ----------------------------------------------------------------------------------------------

struct Rgb {
    double r, g, b;
};
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0}, kCyan{0, 255, 255},
    kMagenta{255, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double luma(Rgb c) {
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

std::string str(Rgb c) {
    char text[64];
    std::snprintf(text, sizeof(text), "(%.0f, %.0f, %.0f)", c.r, c.g, c.b);
    return text;
}

::testing::AssertionResult near(Rgb got, Rgb want, double tolerance) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << str(got) << ", want " << str(want);
}

struct Yuv {
    int y, u, v;
};

// Limited-range BT.709 of a colour, as 8-bit codes.
Yuv toYuv(Rgb c) {
    const double y = luma(c) / 255.0;
    const double u = (c.b / 255.0 - y) / 1.8556;
    const double v = (c.r / 255.0 - y) / 1.5748;
    return {static_cast<int>(std::lround(16 + 219 * y)), static_cast<int>(std::lround(128 + 224 * u)),
            static_cast<int>(std::lround(128 + 224 * v))};
}

// An RGBA picture with straight alpha, filled with rectangles.
struct Picture {
    int w, h;
    std::vector<uint8_t> rgba;

    Picture(int width, int height) : w(width), h(height), rgba(static_cast<size_t>(width * height * 4)) {}
    Picture& fill(int x0, int y0, int x1, int y1, Rgb c, int alpha = 255) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint8_t* p = &rgba[static_cast<size_t>((y * w + x) * 4)];
                p[0] = static_cast<uint8_t>(c.r);
                p[1] = static_cast<uint8_t>(c.g);
                p[2] = static_cast<uint8_t>(c.b);
                p[3] = static_cast<uint8_t>(alpha);
            }
        return *this;
    }
    // The bytes a rendered Lottie frame has: premultiplied, in B, G, R, A order.
    std::vector<uint8_t> premultipliedBgra() const {
        std::vector<uint8_t> out(rgba.size());
        for (size_t i = 0; i < rgba.size(); i += 4) {
            const int a = rgba[i + 3];
            out[i + 0] = static_cast<uint8_t>((rgba[i + 2] * a + 127) / 255);
            out[i + 1] = static_cast<uint8_t>((rgba[i + 1] * a + 127) / 255);
            out[i + 2] = static_cast<uint8_t>((rgba[i + 0] * a + 127) / 255);
            out[i + 3] = static_cast<uint8_t>(a);
        }
        return out;
    }
};

// Three one-byte planes of a picture (U and V at half size), limited-range BT.709.
struct I420 {
    int w, h;
    std::vector<uint8_t> y, u, v;
    explicit I420(const Picture& p) : w(p.w), h(p.h) {
        y.resize(static_cast<size_t>(w * h));
        u.resize(static_cast<size_t>(w / 2 * (h / 2)));
        v.resize(u.size());
        auto at = [&](int x, int yy) {
            const uint8_t* px = &p.rgba[static_cast<size_t>((yy * w + x) * 4)];
            return Rgb{double(px[0]), double(px[1]), double(px[2])};
        };
        for (int yy = 0; yy < h; ++yy)
            for (int x = 0; x < w; ++x)
                y[static_cast<size_t>(yy * w + x)] = static_cast<uint8_t>(toYuv(at(x, yy)).y);
        for (int yy = 0; yy < h / 2; ++yy)
            for (int x = 0; x < w / 2; ++x) {
                const Yuv c = toYuv(at(2 * x, 2 * yy));
                u[static_cast<size_t>(yy * (w / 2) + x)] = static_cast<uint8_t>(c.u);
                v[static_cast<size_t>(yy * (w / 2) + x)] = static_cast<uint8_t>(c.v);
            }
    }
};

// The slice constant record: 14 floats at the offsets the model writes them.
struct SliceRecord {
    float originW = 0, originH = 0;
    float cropLeft = 0, cropTop = 0, cropW = 0, cropH = 0;
    float transparency = 0;
    float contrast = 0, brightness = 0, highlight = 0, hue = 0, temperature = 0, saturation = 0;
    float rotation = 0;

    static SliceRecord whole(int w, int h) {
        SliceRecord r;
        r.originW = r.cropW = static_cast<float>(w);
        r.originH = r.cropH = static_cast<float>(h);
        return r;
    }
};
static_assert(sizeof(SliceRecord) == 56);
static_assert(offsetof(SliceRecord, cropLeft) == 8 && offsetof(SliceRecord, transparency) == 24 &&
              offsetof(SliceRecord, saturation) == 48 && offsetof(SliceRecord, rotation) == 52);

// --- one scene, read back
// --------------------------------------------------------------------------------------

struct Nv12 {
    int w = 0, h = 0, strideY = 0, strideUV = 0;
    std::vector<uint8_t> y, uv;

    Yuv yuv(int x, int row) const {
        const size_t c = static_cast<size_t>((row / 2) * strideUV + (x / 2) * 2);
        return {y[static_cast<size_t>(row * strideY + x)], uv[c], uv[c + 1]};
    }
    Rgb rgb(int x, int row) const {
        const Yuv c = yuv(x, row);
        const double yy = (c.y - 16) / 219.0;
        const double u = (c.u - 128) / 224.0;
        const double v = (c.v - 128) / 224.0;
        auto byte = [](double value) { return std::clamp(value * 255.0, 0.0, 255.0); };
        return {byte(yy + 1.5748 * v), byte(yy - 0.187324 * u - 0.468124 * v), byte(yy + 1.8556 * u)};
    }
    // The largest difference of any byte of the two frames.
    int distance(const Nv12& other) const {
        int d = 0;
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                const Yuv a = yuv(x, row);
                const Yuv b = other.yuv(x, row);
                d = std::max({d, std::abs(a.y - b.y), std::abs(a.u - b.u), std::abs(a.v - b.v)});
            }
        return d;
    }
};

std::vector<Nv12> g_frames;

void OnFrame(const uint8_t* dataY, int32_t strideY, const uint8_t* dataUV, int32_t strideUV, uint32_t width,
             uint32_t height, int64_t) {
    Nv12 f;
    f.w = static_cast<int>(width);
    f.h = static_cast<int>(height);
    f.strideY = strideY;
    f.strideUV = strideUV;
    f.y.assign(dataY, dataY + static_cast<size_t>(strideY) * height);
    f.uv.assign(dataUV, dataUV + static_cast<size_t>(strideUV) * (height / 2));
    g_frames.push_back(std::move(f));
}

// A scene of its own size; every native object made through it is released with it.
class Stage {
  public:
    Stage(int w, int h)
        : w_(w), h_(h), scene_(api_.createGsScene(static_cast<uint32_t>(w), static_cast<uint32_t>(h))) {}
    ~Stage() {
        for (void* filter : filters_)
            api_.destroyGsFilter(filter);
        for (void* item : items_)
            api_.destroyGsItem(item);
        for (void* texture : textures_)
            api_.destroyGsTexture(texture);
        for (void* buffer : buffers_)
            api_.destroyGsConstantBuffer(buffer);
        api_.destroyGsScene(scene_);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    void* rgba(const Picture& p) { return texture(p.rgba.data(), p.w * 4, 0, p.w, p.h); }
    void* bgra(const Picture& p) {
        const std::vector<uint8_t> bytes = p.premultipliedBgra();
        return texture(bytes.data(), p.w * 4, 0, p.w, p.h);
    }
    std::array<void*, 3> planes(const I420& p) {
        return {texture(p.y.data(), p.w, 2, p.w, p.h), texture(p.u.data(), p.w / 2, 2, p.w / 2, p.h / 2),
                texture(p.v.data(), p.w / 2, 2, p.w / 2, p.h / 2)};
    }
    void* buffer(const void* data, uint32_t size) {
        void* b = api_.createGsConstantBuffer(64);
        api_.gsConstantBufferUpdate(b, data, size);
        buffers_.push_back(b);
        return b;
    }
    void update(void* buffer, const void* data, uint32_t size) {
        api_.gsConstantBufferUpdate(buffer, data, size);
    }

    // An item covering the whole scene, not yet shown.
    void* item(const char* shader, std::array<void*, 4> textures, void* buffer = nullptr) {
        void* i = api_.createGsItem(static_cast<float>(w_), static_cast<float>(h_));
        api_.gsItemSetTexture(i, textures.data());
        api_.gsItemSetShader(i, shader);
        if (buffer) api_.gsItemSetConstantBuffer(i, buffer);
        items_.push_back(i);
        return i;
    }
    // Places an item: its centre from the scene's centre (y downwards) and its size, in scene pixels.
    void place(void* item, float x, float y, float w, float h) {
        api_.gsItemSetPos(item, x, y);
        api_.gsItemSetSize(item, w, h);
    }
    // Shows an item above everything shown before.
    void show(void* item) {
        api_.gsItemSetZValue(item, z_++);
        api_.gsSceneAddItem(scene_, item);
        api_.gsSceneSortItem(scene_);
    }
    // The texture an attached filter renders the item into, each frame.
    void* filtered(void* item) {
        void* filter = api_.createGsFilter(static_cast<uint32_t>(w_), static_cast<uint32_t>(h_));
        api_.gsFilterSetGsItem(filter, item);
        api_.gsFilterAttach(filter);
        filters_.push_back(filter);
        void* out = api_.gsFilterGetOutputTexture(filter);
        textures_.push_back(out);
        return out;
    }

    Nv12 render() {
        g_frames.clear();
        void* output = api_.createGsOutputRaw(scene_, static_cast<uint32_t>(w_), static_cast<uint32_t>(h_));
        EXPECT_TRUE(api_.gsOutputRawStart(output, &OnFrame));
        api_.gsDeviceHandleFilter();
        api_.gsDeviceOutputFrame(0, 1);
        api_.gsOutputRawStop(output);
        api_.destroyGsOutputRaw(output);
        EXPECT_EQ(g_frames.size(), 1u);
        return g_frames.empty() ? Nv12() : g_frames.front();
    }

  private:
    void* texture(const uint8_t* bytes, int stride, int format, int w, int h) {
        void* t = api_.createGsTexture(bytes, static_cast<uint32_t>(stride), format, static_cast<uint32_t>(w),
                                       static_cast<uint32_t>(h));
        textures_.push_back(t);
        return t;
    }

    Api api_;
    int w_, h_;
    void* scene_;
    int z_ = 0;
    std::vector<void*> filters_, items_, textures_, buffers_;
};

class Programs : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Library()) GTEST_SKIP() << "libnimbic_export.so not beside the test: " << dlerror();
        if (!g_startup.device) GTEST_SKIP() << "no graphics device (no EGL desktop OpenGL 3.2 context) here";
    }
};

TEST_F(Programs, AllSeventeenLinkAsStartupRegistersThem) {
    ASSERT_EQ(g_startup.linked.size(), std::size(kPrograms));
    for (size_t i = 0; i < g_startup.linked.size(); ++i)
        EXPECT_TRUE(g_startup.linked[i]) << kPrograms[i] << " did not link:\n" << g_startup.log;
    EXPECT_EQ(g_startup.log.find("Error"), std::string::npos) << g_startup.log;
}

// --- slice programs
// --------------------------------------------------------------------------------------------

// Eight 16 x 16 patches, two of them half and quarter transparent.
Picture patches() {
    const Rgb colours[] = {kRed,          kGreen,         kBlue,         kWhite,
                           {40, 80, 120}, {200, 150, 30}, {255, 128, 0}, {0, 200, 255}};
    const int alphas[] = {255, 255, 255, 255, 255, 255, 128, 64};
    Picture p(64, 32);
    for (int i = 0; i < 8; ++i)
        p.fill(i % 4 * 16, i / 4 * 16, i % 4 * 16 + 16, i / 4 * 16 + 16, colours[i], alphas[i]);
    return p;
}

enum class Record { None, Whole };

struct IdentityCase {
    const char* program;
    Record record;
};

void PrintTo(const IdentityCase& c, std::ostream* os) {
    *os << c.program << (c.record == Record::Whole ? " with a zero record" : " without a buffer");
}

class SliceIdentity : public Programs, public ::testing::WithParamInterface<IdentityCase> {};

// With no adjustment (an all-zero record, or no buffer at all) a slice program draws the picture exactly as
// the built-in "rgba" draws its straight-alpha twin; the BGRA program also undoes the premultiplication.
TEST_P(SliceIdentity, DrawsThePictureUnchanged) {
    const Picture picture = patches();
    Nv12 reference;
    {
        Stage stage(64, 32);
        stage.show(stage.item("rgba", {stage.rgba(picture)}));
        reference = stage.render();
    }
    Stage stage(64, 32);
    const SliceRecord record = SliceRecord::whole(64, 32);
    void* buffer = GetParam().record == Record::Whole ? stage.buffer(&record, sizeof(record)) : nullptr;
    void* texture =
        std::string(GetParam().program) == "bgra_crop" ? stage.bgra(picture) : stage.rgba(picture);
    stage.show(stage.item(GetParam().program, {texture}, buffer));
    const Nv12 drawn = stage.render();
    for (int i = 0; i < 8; ++i) {
        const int x = i % 4 * 16 + 8, y = i / 4 * 16 + 8;
        EXPECT_TRUE(near(drawn.rgb(x, y), reference.rgb(x, y), 3)) << "patch " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SliceIdentity,
                         ::testing::Values(IdentityCase{"rgba_crop", Record::Whole},
                                           IdentityCase{"rgba_crop", Record::None},
                                           IdentityCase{"bgra_crop", Record::Whole},
                                           IdentityCase{"bgra_crop", Record::None}),
                         [](const ::testing::TestParamInfo<IdentityCase>& info) {
                             return std::string(info.param.program) +
                                    (info.param.record == Record::Whole ? "_zero_record" : "_no_buffer");
                         });

// A picture of pseudo-random bytes (opaque): neighbours differ, so any filtering or shift shows.
Picture noise(int w, int h, unsigned seed) {
    Picture p(w, h);
    for (size_t i = 0; i < p.rgba.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        p.rgba[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(seed >> 16);
    }
    return p;
}

// Each slice program's plain variant (registered with it) draws what the program draws with neutral
// adjustments, byte for byte, also translucent and cropped; with an adjustment the two differ, so a slice
// must leave the variant as soon as one is set.
TEST_F(Programs, PlainVariantsDrawTheUnadjustedPictureExactly) {
    const Picture picture = noise(64, 32, 7);
    const I420 planes(picture);
    struct Look {
        const char* name;
        float transparency, contrast;
        bool cropped;
    };
    for (const char* program : {"rgba_crop", "bgra_crop", "i420_bt709"})
        for (const Look look : {Look{"neutral", 0, 0, false}, Look{"translucent", 0.5f, 0, false},
                                Look{"cropped", 0, 0, true}, Look{"contrast", 0, 0.5f, false}}) {
            SCOPED_TRACE(std::string(program) + " " + look.name);
            SliceRecord record = SliceRecord::whole(64, 32);
            record.transparency = look.transparency;
            record.contrast = look.contrast;
            if (look.cropped) {
                record.cropLeft = 8, record.cropTop = 4, record.cropW = 32, record.cropH = 16;
            }
            const auto draw = [&](const std::string& name) {
                Stage stage(64, 32);
                stage.show(stage.item("rgba", {stage.rgba(Picture(2, 2).fill(0, 0, 2, 2, kWhite))}));
                void* buffer = stage.buffer(&record, sizeof(record));
                void* item = nullptr;
                if (std::string(program) == "i420_bt709") {
                    const auto p = stage.planes(planes);
                    item = stage.item(name.c_str(), {p[0], p[1], p[2]}, buffer);
                } else {
                    void* texture =
                        std::string(program) == "bgra_crop" ? stage.bgra(picture) : stage.rgba(picture);
                    item = stage.item(name.c_str(), {texture}, buffer);
                }
                stage.show(item);
                return stage.render();
            };
            const Nv12 full = draw(program);
            const Nv12 plain = draw(std::string(program) + "_plain");
            if (look.contrast == 0) {
                EXPECT_EQ(plain.distance(full), 0);
            } else {
                EXPECT_GT(plain.distance(full), 20);
            }
        }
}

struct SamplingCase {
    const char* name;
    float x, y, w, h;  // the item's centre from the scene's centre and its size
};

void PrintTo(const SamplingCase& c, std::ostream* os) {
    *os << c.name;
}

class Sampling : public Programs, public ::testing::WithParamInterface<SamplingCase> {};

// A 20 x 12 picture over part of a white 64 x 32 scene, drawn by "rgba" and by the three slice programs
// (no record): the engine samples a picture placed 1:1 at its nearest texels and every other placement
// filtered, and both must match the picture resampled bilinearly at the target's pixel centres (within the
// rounding of the NV12 read-back). The fault this guards is nearest sampling where pixel centres do not meet
// texel centres (half-pixel offsets, scaling), which shifts or blocks the picture.
TEST_P(Sampling, PlacementsMatchBilinearResampling) {
    const SamplingCase& c = GetParam();
    const Picture picture = noise(20, 12, 11);
    // Expected RGB at a scene pixel centre: bilinear over the picture (clamped at its edges) inside the
    // item, white outside.
    const auto expected = [&](int px, int py) -> std::optional<Rgb> {
        const double left = 32 + c.x - c.w / 2, top = 16 + c.y - c.h / 2;
        const double u = (px + 0.5 - left) / c.w, v = (py + 0.5 - top) / c.h;
        if (u < 0 || u > 1 || v < 0 || v > 1) return std::nullopt;
        const double sx = u * picture.w - 0.5, sy = v * picture.h - 0.5;
        const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
        const double fx = sx - x0, fy = sy - y0;
        const auto texel = [&](int x, int y) {
            x = std::clamp(x, 0, picture.w - 1);
            y = std::clamp(y, 0, picture.h - 1);
            const uint8_t* p = &picture.rgba[static_cast<size_t>((y * picture.w + x) * 4)];
            return Rgb{double(p[0]), double(p[1]), double(p[2])};
        };
        return mix(mix(texel(x0, y0), texel(x0 + 1, y0), fx),
                   mix(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), fx), fy);
    };
    for (const char* program : {"rgba", "rgba_crop", "rgba_crop_plain"}) {
        SCOPED_TRACE(program);
        Stage stage(64, 32);
        stage.show(stage.item("rgba", {stage.rgba(Picture(2, 2).fill(0, 0, 2, 2, kWhite))}));
        void* item = stage.item(program, {stage.rgba(picture)});
        stage.place(item, c.x, c.y, c.w, c.h);
        stage.show(item);
        const Nv12 drawn = stage.render();
        int checked = 0;
        // Luma only: it is per pixel (chroma is shared by 2 x 2 pixels in NV12).
        for (int py = 0; py < 32; ++py)
            for (int px = 0; px < 64; ++px) {
                const std::optional<Rgb> want = expected(px, py);
                // Pixels on the picture's edge mix it with the ground; their share is not modelled here.
                if (!want || !expected(px - 1, py) || !expected(px + 1, py) || !expected(px, py - 1) ||
                    !expected(px, py + 1))
                    continue;
                ++checked;
                ASSERT_NEAR(drawn.yuv(px, py).y, toYuv(*want).y, 2) << "pixel " << px << ", " << py;
            }
        EXPECT_GT(checked, 60);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Sampling,
                         ::testing::Values(SamplingCase{"one_to_one", -10, 4, 20, 12},
                                           SamplingCase{"one_to_one_odd_corner", 5, -3, 20, 12},
                                           SamplingCase{"half_pixel_offset", -9.5f, 4, 20, 12},
                                           SamplingCase{"scaled_up", 0, 0, 50, 30},
                                           SamplingCase{"scaled_down", 0, 0, 15, 9}),
                         [](const ::testing::TestParamInfo<SamplingCase>& info) {
                             return std::string(info.param.name);
                         });

// An I420 picture drawn where a plane lies texel for pixel (the luma at full size, the chroma at half size)
// is read at that plane's nearest texels, the other planes filtered; each draw must equal the same one
// nudged 1/1024 pixel off the grid, which filters every plane (within the rounding of that nudge). The
// fault guarded is a plane read at its nearest texels where it does not lie texel for pixel (the half-size
// chroma of a full-size picture), which blocks its colour.
TEST_F(Programs, I420PlanesReadAtTheirNearestTexelsOnlyTexelForPixel) {
    const I420 planes(noise(40, 24, 13));
    struct Place {
        const char* name;
        float x, y, w, h;
    };
    for (const Place place : {Place{"full_size", -2, 3, 40, 24}, Place{"half_size", 4, -2, 20, 12},
                              Place{"half_size_odd_corner", 5, 1, 20, 12}}) {
        SCOPED_TRACE(place.name);
        const auto draw = [&](float nudge) {
            Stage stage(64, 32);
            const SliceRecord record = SliceRecord::whole(40, 24);
            const auto p = stage.planes(planes);
            void* item =
                stage.item("i420_bt709_plain", {p[0], p[1], p[2]}, stage.buffer(&record, sizeof(record)));
            stage.place(item, place.x + nudge, place.y, place.w, place.h);
            stage.show(item);
            return stage.render();
        };
        EXPECT_LE(draw(0).distance(draw(1.0f / 1024)), 1);
    }
}

// The engine hands an I420 slice its U and V planes paired in one texture (the "_paired" variant); an
// item with a fourth texture keeps its three planes as they are. Both must draw the same picture byte for
// byte, placed 1:1, scaled, off the grid, cropped, translucent and adjusted: the fault guarded is a pair
// that mixes, shifts or filters the planes differently from the program reading them apart.
TEST_F(Programs, I420PairedChromaDrawsTheSamePicture) {
    const I420 planes(noise(40, 24, 23));
    struct Look {
        const char* name;
        const char* program;
        float x, y, w, h;
        float transparency, contrast;
        bool cropped;
    };
    for (const Look look : {Look{"one_to_one", "i420_bt709_plain", -2, 3, 40, 24, 0, 0, false},
                            Look{"scaled_up_off_grid", "i420_bt709_plain", 1.25f, -0.5f, 61, 29, 0, 0, false},
                            Look{"half_size", "i420_bt709_plain", 4, -2, 20, 12, 0, 0, false},
                            Look{"cropped", "i420_bt709_plain", 0, 0, 48, 30, 0, 0, true},
                            Look{"translucent", "i420_bt709_plain", 3, 1, 40, 24, 0.4f, 0, false},
                            Look{"adjusted", "i420_bt709", 0, 0, 52, 28, 0, 0.6f, false}}) {
        SCOPED_TRACE(look.name);
        SliceRecord record = SliceRecord::whole(40, 24);
        record.transparency = look.transparency;
        record.contrast = look.contrast;
        if (look.cropped) record.cropLeft = 6, record.cropTop = 3, record.cropW = 24, record.cropH = 15;
        const auto draw = [&](bool fourth) {
            Stage stage(64, 32);
            stage.show(stage.item("rgba", {stage.rgba(noise(8, 8, 29))}));
            const auto p = stage.planes(planes);
            void* extra = fourth ? stage.rgba(Picture(2, 2).fill(0, 0, 2, 2, kWhite)) : nullptr;
            void* item =
                stage.item(look.program, {p[0], p[1], p[2], extra}, stage.buffer(&record, sizeof(record)));
            stage.place(item, look.x, look.y, look.w, look.h);
            stage.show(item);
            return stage.render();
        };
        EXPECT_EQ(draw(false).distance(draw(true)), 0);
    }
}

// A transition moves its lookups: at a progress of a fraction of a texel, the move shows the left picture
// shifted by that fraction and filtered, also when the pictures lie texel for pixel on the canvas. The
// fault guarded is the left picture read at its nearest texels there, which jumps whole pixels.
TEST_F(Programs, TransitionShiftsAreFilteredAtOneToOne) {
    const Picture left = noise(64, 32, 17);
    Stage stage(64, 32);
    const float progress = 0.3f / 64;
    const float block[2] = {progress, 2.0f};
    stage.show(stage.item("trans_move",
                          {stage.rgba(left), stage.rgba(Picture(64, 32).fill(0, 0, 64, 32, kWhite))},
                          stage.buffer(block, sizeof(block))));
    const Nv12 drawn = stage.render();
    int checked = 0;
    for (int py = 1; py < 31; ++py)
        for (int px = 1; px < 62; ++px) {
            // Texel coordinate of the lookup, and the left picture filtered there.
            const double sx = ((px + 0.5) / 64 + progress) * 64 - 0.5, sy = py;
            const int x0 = static_cast<int>(std::floor(sx));
            const double fx = sx - x0;
            const auto texel = [&](int x, int y) {
                const uint8_t* p = &left.rgba[static_cast<size_t>((y * 64 + std::clamp(x, 0, 63)) * 4)];
                return Rgb{double(p[0]), double(p[1]), double(p[2])};
            };
            const Rgb want = mix(texel(x0, static_cast<int>(sy)), texel(x0 + 1, static_cast<int>(sy)), fx);
            ++checked;
            ASSERT_NEAR(drawn.yuv(px, py).y, toYuv(want).y, 2) << "pixel " << px << ", " << py;
        }
    EXPECT_GT(checked, 1000);
}

// 75 % colour bars as limited-range BT.709 planes come out as the same codes (within 2) through the
// export's own conversion back to NV12.
TEST_F(Programs, I420ColourBarsFollowBt709) {
    const Rgb bars[] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                        {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};
    Picture picture(256, 64);
    for (int i = 0; i < 8; ++i)
        picture.fill(i * 32, 0, i * 32 + 32, 64, bars[i]);
    const I420 planes(picture);
    Stage stage(256, 64);
    const SliceRecord record = SliceRecord::whole(256, 64);
    const auto p = stage.planes(planes);
    stage.show(stage.item("i420_bt709", {p[0], p[1], p[2]}, stage.buffer(&record, sizeof(record))));
    const Nv12 drawn = stage.render();
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("bar " + std::to_string(i));
        const Yuv want = toYuv(bars[i]);
        const Yuv got = drawn.yuv(i * 32 + 16, 32);
        EXPECT_NEAR(got.y, want.y, 2);
        EXPECT_NEAR(got.u, want.u, 2);
        EXPECT_NEAR(got.v, want.v, 2);
        EXPECT_TRUE(near(drawn.rgb(i * 32 + 16, 32), bars[i], 4));
    }
}

// Drawn over a white item, a slice with transparency t shows t of the white through; 1 hides it entirely.
TEST_F(Programs, TransparencyFadesEverySliceProgram) {
    const Rgb colour{200, 40, 60};
    Picture picture(32, 32);
    picture.fill(0, 0, 32, 32, colour);
    const I420 planes(picture);
    for (const char* program : {"rgba_crop", "bgra_crop", "i420_bt709"})
        for (float transparency : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(std::string(program) + " transparency " + std::to_string(transparency));
            Stage stage(32, 32);
            stage.show(stage.item("rgba", {stage.rgba(Picture(2, 2).fill(0, 0, 2, 2, kWhite))}));
            SliceRecord record = SliceRecord::whole(32, 32);
            record.transparency = transparency;
            void* buffer = stage.buffer(&record, sizeof(record));
            const std::string name = program;
            void* item = nullptr;
            if (name == "i420_bt709") {
                const auto p = stage.planes(planes);
                item = stage.item(program, {p[0], p[1], p[2]}, buffer);
            } else {
                item = stage.item(program, {name == "bgra_crop" ? stage.bgra(picture) : stage.rgba(picture)},
                                  buffer);
            }
            stage.show(item);
            EXPECT_TRUE(near(stage.render().rgb(16, 16), mix(colour, kWhite, transparency), 4));
        }
}

// An I420 slice over a white and over a black ground: where its record leaves it opaque it hides the ground
// entirely (the engine then draws it unblended), while a translucent record or a crop reaching past the
// picture lets the ground show exactly there. The fault guarded is an unblended draw where the ground must
// show: it would come out black over either ground.
TEST_F(Programs, I420SliceHidesItsGroundExactlyWhereOpaque) {
    const I420 planes(noise(64, 32, 5));
    struct Look {
        const char* name;
        float transparency;
        float cropLeft, cropW;  // 0 wide: the whole picture
        float x, w;             // the item's centre from the scene's and its width (height 32)
        int ground_x;           // a pixel where the ground must show, -1: nowhere
    };
    for (const Look look :
         {Look{"whole", 0, 0, 0, 0, 64, -1}, Look{"scaled_and_placed", 0, 0, 0, 3.5f, 41, 1},
          Look{"cropped_inside", 0, 8, 40, 0, 64, -1}, Look{"translucent", 0.25f, 0, 0, 0, 64, 16},
          Look{"cropped_past_the_right", 0, 32, 64, 0, 64, 48}}) {
        SCOPED_TRACE(look.name);
        SliceRecord record = SliceRecord::whole(64, 32);
        record.transparency = look.transparency;
        if (look.cropW > 0) record.cropLeft = look.cropLeft, record.cropW = look.cropW;
        const auto draw = [&](Rgb ground) {
            Stage stage(64, 32);
            stage.show(stage.item("rgba", {stage.rgba(Picture(2, 2).fill(0, 0, 2, 2, ground))}));
            const auto p = stage.planes(planes);
            void* item =
                stage.item("i420_bt709_plain", {p[0], p[1], p[2]}, stage.buffer(&record, sizeof(record)));
            stage.place(item, look.x, 0, look.w, 32);
            stage.show(item);
            return stage.render();
        };
        const Nv12 over_white = draw(kWhite);
        const Nv12 over_black = draw(kBlack);
        const int inside_x = look.ground_x == 16 ? -1 : 24;  // a pixel the picture covers
        if (inside_x >= 0) {
            EXPECT_EQ(over_white.yuv(inside_x, 16).y, over_black.yuv(inside_x, 16).y);
        }
        if (look.ground_x < 0) {
            EXPECT_EQ(over_white.distance(over_black), 0);
        } else {
            EXPECT_GT(over_white.yuv(look.ground_x, 16).y - over_black.yuv(look.ground_x, 16).y, 40);
        }
    }
}

// A 64 x 64 picture of four coloured quadrants: red, green / blue, white.
Picture quadrants(int w, int h, Rgb tl, Rgb tr, Rgb bl, Rgb br) {
    Picture p(w, h);
    p.fill(0, 0, w / 2, h / 2, tl)
        .fill(w / 2, 0, w, h / 2, tr)
        .fill(0, h / 2, w / 2, h, bl)
        .fill(w / 2, h / 2, w, h, br);
    return p;
}

struct QuadrantCase {
    const char* name;
    float rotation;                    // media rotation, radians clockwise
    int originW, originH;              // displayed picture size
    float cropL, cropT, cropW, cropH;  // in displayed pixels
    std::array<Rgb, 4> want;           // top left, top right, bottom left, bottom right of what is drawn
};

void PrintTo(const QuadrantCase& c, std::ostream* os) {
    *os << c.name;
}

class Placement : public Programs, public ::testing::WithParamInterface<QuadrantCase> {};

// A video stored 64 x 32 with red, green / blue, yellow quadrants, shown with its media rotation and crop;
// the item has the cropped displayed size.
TEST_P(Placement, CropAndMediaRotationPlaceThePicture) {
    const QuadrantCase& c = GetParam();
    const I420 planes(quadrants(64, 32, kRed, kGreen, kBlue, kYellow));
    const int w = static_cast<int>(c.cropW), h = static_cast<int>(c.cropH);
    Stage stage(w, h);
    SliceRecord record;
    record.originW = static_cast<float>(c.originW);
    record.originH = static_cast<float>(c.originH);
    record.cropLeft = c.cropL;
    record.cropTop = c.cropT;
    record.cropW = c.cropW;
    record.cropH = c.cropH;
    record.rotation = c.rotation;
    const auto p = stage.planes(planes);
    stage.show(stage.item("i420_bt709", {p[0], p[1], p[2]}, stage.buffer(&record, sizeof(record))));
    const Nv12 drawn = stage.render();
    const int xs[] = {w / 4, 3 * w / 4}, ys[] = {h / 4, 3 * h / 4};
    for (int q = 0; q < 4; ++q)
        EXPECT_TRUE(near(drawn.rgb(xs[q % 2], ys[q / 2]), c.want[static_cast<size_t>(q)], 8))
            << "quadrant " << q;
}

constexpr float kQuarter = 1.5707963f;

INSTANTIATE_TEST_SUITE_P(
    Programs, Placement,
    ::testing::Values(
        QuadrantCase{"upright", 0, 64, 32, 0, 0, 64, 32, {kRed, kGreen, kBlue, kYellow}},
        QuadrantCase{"quarter", kQuarter, 32, 64, 0, 0, 32, 64, {kBlue, kRed, kYellow, kGreen}},
        QuadrantCase{"half", 2 * kQuarter, 64, 32, 0, 0, 64, 32, {kYellow, kBlue, kGreen, kRed}},
        QuadrantCase{"three_quarters", 3 * kQuarter, 32, 64, 0, 0, 32, 64, {kGreen, kYellow, kRed, kBlue}},
        QuadrantCase{"crop_top_right", 0, 64, 32, 32, 0, 32, 16, {kGreen, kGreen, kGreen, kGreen}},
        QuadrantCase{"crop_bottom_left", 0, 64, 32, 0, 16, 32, 16, {kBlue, kBlue, kBlue, kBlue}},
        QuadrantCase{"crop_centre", 0, 64, 32, 16, 8, 32, 16, {kRed, kGreen, kBlue, kYellow}},
        QuadrantCase{"quarter_crop_top", kQuarter, 32, 64, 0, 0, 32, 32, {kBlue, kRed, kBlue, kRed}}),
    [](const ::testing::TestParamInfo<QuadrantCase>& info) { return std::string(info.param.name); });

struct Patches {
    Rgb grey, dark, light, colour;
};

struct AdjustmentCase {
    const char* name;
    float SliceRecord::*field;
    float value;
    std::function<double(const Patches&)> metric;  // must rise with the value...
    std::function<double(const Patches&)> steady;  // ...while this stays (may be empty)
};

void PrintTo(const AdjustmentCase& c, std::ostream* os) {
    *os << c.name;
}

class Adjustment : public Programs, public ::testing::WithParamInterface<AdjustmentCase> {};

// Each adjustment moves its measure one way, further at the full value than at half, from the unadjusted
// picture at 0.
TEST_P(Adjustment, MovesTheWayItSaysMonotonically) {
    const AdjustmentCase& c = GetParam();
    Picture picture(64, 16);
    picture.fill(0, 0, 16, 16, {128, 128, 128}).fill(16, 0, 32, 16, {60, 60, 60});
    picture.fill(32, 0, 48, 16, {200, 200, 200}).fill(48, 0, 64, 16, {200, 60, 50});
    std::vector<Patches> seen;
    for (float step : {0.0f, 0.5f, 1.0f}) {
        Stage stage(64, 16);
        SliceRecord record = SliceRecord::whole(64, 16);
        record.*c.field = c.value * step;
        stage.show(stage.item("rgba_crop", {stage.rgba(picture)}, stage.buffer(&record, sizeof(record))));
        const Nv12 drawn = stage.render();
        seen.push_back({drawn.rgb(8, 8), drawn.rgb(24, 8), drawn.rgb(40, 8), drawn.rgb(56, 8)});
    }
    EXPECT_GT(c.metric(seen[1]), c.metric(seen[0]) + 2);
    EXPECT_GT(c.metric(seen[2]), c.metric(seen[1]) + 2);
    if (c.steady) {
        for (const Patches& p : seen)
            EXPECT_NEAR(c.steady(p), c.steady(seen[0]), 2.5);
    }
}

double chroma(Rgb c) {
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Adjustment,
    ::testing::Values(
        AdjustmentCase{
            "brighter", &SliceRecord::brightness, 0.3f, [](const Patches& p) { return luma(p.grey); }, {}},
        AdjustmentCase{
            "darker", &SliceRecord::brightness, -0.3f, [](const Patches& p) { return -luma(p.grey); }, {}},
        AdjustmentCase{"more_contrast",
                       &SliceRecord::contrast,
                       1.0f,
                       [](const Patches& p) { return luma(p.light) - luma(p.dark); },
                       {}},
        AdjustmentCase{"less_contrast",
                       &SliceRecord::contrast,
                       -1.0f,
                       [](const Patches& p) { return luma(p.dark) - luma(p.light); },
                       {}},
        AdjustmentCase{"highlight", &SliceRecord::highlight, 1.0f,
                       [](const Patches& p) { return luma(p.light); },
                       [](const Patches& p) { return luma(p.dark); }},
        AdjustmentCase{"warmer",
                       &SliceRecord::temperature,
                       1.0f,
                       [](const Patches& p) { return p.grey.r - p.grey.b; },
                       {}},
        AdjustmentCase{"cooler",
                       &SliceRecord::temperature,
                       -1.0f,
                       [](const Patches& p) { return p.grey.b - p.grey.r; },
                       {}},
        AdjustmentCase{"hue_towards_yellow", &SliceRecord::hue, 0.25f,
                       [](const Patches& p) { return p.colour.g - p.colour.b; },
                       [](const Patches& p) { return luma(p.grey); }},
        AdjustmentCase{"hue_towards_magenta", &SliceRecord::hue, -0.25f,
                       [](const Patches& p) { return p.colour.b - p.colour.g; },
                       [](const Patches& p) { return luma(p.grey); }},
        AdjustmentCase{"more_saturated", &SliceRecord::saturation, 1.0f,
                       [](const Patches& p) { return chroma(p.colour); },
                       [](const Patches& p) { return luma(p.grey); }},
        AdjustmentCase{"less_saturated", &SliceRecord::saturation, -1.0f,
                       [](const Patches& p) { return -chroma(p.colour); },
                       [](const Patches& p) { return luma(p.grey); }}),
    [](const ::testing::TestParamInfo<AdjustmentCase>& info) { return std::string(info.param.name); });

struct FoldedCase {
    const char* name;
    SliceRecord record;  // the size fields, when 0, become the picture's whole 64 x 32
};

void PrintTo(const FoldedCase& c, std::ostream* os) {
    *os << c.name;
}

class Folded : public Programs, public ::testing::WithParamInterface<FoldedCase> {};

SliceRecord adjusted(float contrast, float brightness, float highlight, float hue, float temperature,
                     float saturation) {
    SliceRecord r;
    r.contrast = contrast;
    r.brightness = brightness;
    r.highlight = highlight;
    r.hue = hue;
    r.temperature = temperature;
    r.saturation = saturation;
    return r;
}

// The slice programs work out per corner what depends only on the record (the picture coordinate, one affine
// step and one colour matrix); on a picture of many colours they draw what the per-pixel program drew, each
// term in turn, to within a code of rounding.
TEST_P(Folded, DrawsWhatThePerPixelProgramDrew) {
    ASSERT_TRUE(g_startup.referenceLinked) << g_startup.log;
    Picture picture(64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            picture.fill(x, y, x + 1, y + 1, {double(x * 4), double(y * 8), double((x * 7 + y * 5) % 256)});
    SliceRecord record = GetParam().record;
    if (record.originW == 0) record.originW = record.cropW = 64, record.originH = record.cropH = 32;
    const int w = static_cast<int>(record.cropW), h = static_cast<int>(record.cropH);
    Nv12 drawn[2];
    const char* programs[2] = {"rgba_crop", kReference};
    for (int k = 0; k < 2; ++k) {
        Stage stage(w, h);
        stage.show(stage.item(programs[k], {stage.rgba(picture)}, stage.buffer(&record, sizeof(record))));
        drawn[k] = stage.render();
    }
    EXPECT_LE(drawn[0].distance(drawn[1]), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Folded,
    ::testing::Values(FoldedCase{"unadjusted", SliceRecord()},
                      FoldedCase{"brightness_and_contrast", adjusted(0.6f, -0.2f, 0, 0, 0, 0)},
                      FoldedCase{"highlight_after_contrast", adjusted(-0.5f, 0.1f, 0.8f, 0, 0, 0)},
                      FoldedCase{"temperature_hue_saturation", adjusted(0, 0, 0, 0.4f, -0.7f, 0.5f)},
                      FoldedCase{"all_six", adjusted(0.3f, 0.15f, 0.5f, -0.6f, 0.8f, -0.4f)},
                      FoldedCase{"crop_and_rotation",
                                 [] {
                                     SliceRecord r = adjusted(0.2f, 0.05f, 0.3f, 0.1f, 0.2f, 0.3f);
                                     r.originW = 32, r.originH = 64, r.rotation = kQuarter;
                                     r.cropLeft = 4, r.cropTop = 10, r.cropW = 24, r.cropH = 40;
                                     r.transparency = 0.25f;
                                     return r;
                                 }()}),
    [](const ::testing::TestParamInfo<FoldedCase>& info) { return std::string(info.param.name); });

// --- transitions
// ---------------------------------------------------------------------------------------------

constexpr int kW = 320, kH = 180;

// The left slice: red | yellow halves; the right slice: blue | green | cyan | magenta quarters.
Rgb leftAt(int x) {
    return x < kW / 2 ? kRed : kYellow;
}
Rgb rightAt(int x) {
    const Rgb stripes[] = {kBlue, kGreen, kCyan, kMagenta};
    return stripes[std::clamp(x * 4 / kW, 0, 3)];
}

enum class Shows { Left, Right, Black, White, Halfway };

struct Probe {
    int x, y;
    Shows shows;
    int from = -1;  // the column of the slice picture seen there, when it is not x
};

struct TransitionCase {
    const char* program;
    std::vector<Probe> half;  // what shows at progress 0.5
};

void PrintTo(const TransitionCase& c, std::ostream* os) {
    *os << c.program;
}

class Transition : public Programs, public ::testing::WithParamInterface<TransitionCase> {
  protected:
    // The slices render into filters of the canvas size; the transition item shows both.
    void SetUp() override {
        Programs::SetUp();
        if (IsSkipped()) return;
        Picture left(kW, kH), right(kW, kH);
        for (int x = 0; x < kW; ++x) {
            left.fill(x, 0, x + 1, kH, leftAt(x));
            right.fill(x, 0, x + 1, kH, rightAt(x));
        }
        left_ = left;
        right_ = right;
        stage_ = std::make_unique<Stage>(kW, kH);
        void* l = stage_->filtered(stage_->item("rgba", {stage_->rgba(left)}));
        void* r = stage_->filtered(stage_->item("rgba", {stage_->rgba(right)}));
        const float block[2] = {0.0f, static_cast<float>(kW) / kH};
        buffer_ = stage_->buffer(block, sizeof(block));
        stage_->show(stage_->item(GetParam().program, {l, r}, buffer_));
    }
    Nv12 at(float progress) {
        const float block[2] = {progress, static_cast<float>(kW) / kH};
        stage_->update(buffer_, block, sizeof(block));
        return stage_->render();
    }
    static Nv12 plain(const Picture& picture) {
        Stage stage(kW, kH);
        stage.show(stage.item("rgba", {stage.rgba(picture)}));
        return stage.render();
    }

    Picture left_{1, 1}, right_{1, 1};
    std::unique_ptr<Stage> stage_;
    void* buffer_ = nullptr;
};

// Up to 0 the canvas is exactly the left slice, from 1 on (progress passes 1 across a gap) exactly the right.
TEST_P(Transition, EndsAreExactlyTheSlices) {
    const Nv12 left = plain(left_), right = plain(right_);
    for (float progress : {-0.25f, 0.0f})
        EXPECT_LE(at(progress).distance(left), 1) << "progress " << progress;
    for (float progress : {1.0f, 1.3f})
        EXPECT_LE(at(progress).distance(right), 1) << "progress " << progress;
}

TEST_P(Transition, HalfWayShowsItsLook) {
    const Nv12 drawn = at(0.5f);
    for (const Probe& p : GetParam().half) {
        const int from = p.from < 0 ? p.x : p.from;
        Rgb want{};
        switch (p.shows) {
            case Shows::Left:
                want = leftAt(from);
                break;
            case Shows::Right:
                want = rightAt(from);
                break;
            case Shows::Black:
                want = kBlack;
                break;
            case Shows::White:
                want = kWhite;
                break;
            case Shows::Halfway:
                want = mix(leftAt(from), rightAt(from), 0.5);
                break;
        }
        EXPECT_TRUE(near(drawn.rgb(p.x, p.y), want, 12)) << "at " << p.x << ", " << p.y;
    }
}

using S = Shows;
INSTANTIATE_TEST_SUITE_P(
    Programs, Transition,
    ::testing::Values(
        // Bands 30 px high, the top one wiped from the left, the next from the right.
        TransitionCase{"clip_banding",
                       {{60, 15, S::Right}, {250, 15, S::Left}, {250, 45, S::Right}, {60, 45, S::Left}}},
        TransitionCase{"clip_box", {{140, 90, S::Right}, {20, 90, S::Left}, {300, 20, S::Left}}},
        // The circle's radius is 0.51 of the height, about 92 px, the same across and down.
        TransitionCase{"clip_circle",
                       {{245, 90, S::Right}, {150, 175, S::Right}, {60, 90, S::Left}, {230, 160, S::Left}}},
        TransitionCase{"clip_cross",
                       {{150, 10, S::Right}, {10, 85, S::Right}, {20, 20, S::Left}, {300, 170, S::Left}}},
        TransitionCase{"clip_herase", {{60, 90, S::Right}, {280, 90, S::Left}}},
        TransitionCase{"clip_open",
                       {{150, 50, S::Right}, {200, 50, S::Right}, {40, 50, S::Left}, {300, 50, S::Left}}},
        // Clockwise from twelve o'clock: half way the right half shows the right slice.
        TransitionCase{"clip_radial",
                       {{250, 60, S::Right}, {250, 150, S::Right}, {70, 60, S::Left}, {70, 150, S::Left}}},
        // Slats 22.5 px high, each open in its upper half.
        TransitionCase{"clip_winshades",
                       {{100, 5, S::Right}, {100, 17, S::Left}, {250, 50, S::Right}, {250, 62, S::Left}}},
        TransitionCase{"over_black", {{60, 90, S::Black}, {250, 90, S::Black}}},
        TransitionCase{"over_cross", {{60, 90, S::Halfway}, {200, 90, S::Halfway}}},
        TransitionCase{"over_white", {{60, 90, S::White}, {250, 90, S::White}}},
        // 11 x 6 cells: the top left one is grown full, the bottom right one not begun, cell (7, 4) a
        // quarter.
        TransitionCase{"scale_boxes",
                       {{14, 15, S::Right}, {305, 165, S::Left}, {218, 135, S::Right}, {207, 123, S::Left}}},
        // The whole right slice at half size in the middle.
        TransitionCase{
            "scale_in",
            {{100, 90, S::Right, 40}, {190, 90, S::Right, 220}, {20, 10, S::Left}, {100, 20, S::Left}}},
        // Half way the left slice's right half is on the left, the right slice's left half on the right.
        TransitionCase{"trans_move", {{40, 90, S::Left, 200}, {280, 90, S::Right, 120}}}),
    [](const ::testing::TestParamInfo<TransitionCase>& info) { return std::string(info.param.program); });

}  // namespace
