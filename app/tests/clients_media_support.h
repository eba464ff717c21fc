#pragma once

// Media support of the client tests (one test program includes it once):
// - the texture ledger: the program is linked with --wrap for createGsTexture and destroyGsTexture, so every
//   texture the host makes, and every release of one, passes through it on its way to the media core; the
//   binding's uploads and releases (resolved by name, not through the linker) are routed through it too, so
//   the ledger sees every reference the UI takes from a frame answer come back, and a second release as a
//   stray. It can also hold the next upload, which keeps a host decoder's worker inside its request;
// - the media core on the calling thread through the binding (the GUI thread's start-up), with a program
//   that draws the planes of a YUV frame, and a read-back of an item through a scene and a raw NV12 output;
// - a clip made at test time with four solid quadrants, and what ffmpeg's own decoding makes of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clients_tools.h"
#include "detail/thread_binding.h"
#include "graphics/gs_c_api.h"
#include "graphics/opengl/glsl_src.h"
#include "nimbic/gs_device.h"
#include "nimbic/gs_item.h"
#include "nimbic/gs_output_raw.h"
#include "nimbic/gs_scene.h"
#include "nimbic/nimbic.h"
#include "support/temp_dir.h"
#include "texture_ledger.h"
#include "tsan_ffmpeg.h"

namespace clients_test {

using test_tools::TextureLedger;

}  // namespace clients_test

namespace clients_test {

// --- the media core --------------------------------------------------------------------------------------

// The binding's upload and release of a texture, by the names it resolves, through the ledger.
extern "C" inline void* clientsLedgerCreateGsTexture(const std::uint8_t* bytes, std::uint32_t stride,
                                                     int format, std::uint32_t width, std::uint32_t height) {
    return TextureLedger::instance().create(bytes, stride, format, width, height, false);
}
extern "C" inline void clientsLedgerDestroyGsTexture(void* texture) {
    TextureLedger::instance().destroy(texture);
}

// Binds the media core for the calling thread and routes its texture uploads and releases through the
// ledger. Once per thread, before the thread's first texture call.
inline void bindMediaCoreCounted() {
    nimbic::NimbicCore::ensureInitialized();
    nimbic::detail::TableBinding& table =
        nimbic::detail::threadBinding().table(nimbic::detail::TableId::GsTexture);
    const nimbic::detail::LookupFunction real = table.lookup;
    table.lookup = [real](const char* symbol) -> void* {
        if (std::string_view(symbol) == "createGsTexture")
            return reinterpret_cast<void*>(&clientsLedgerCreateGsTexture);
        if (std::string_view(symbol) == "destroyGsTexture")
            return reinterpret_cast<void*>(&clientsLedgerDestroyGsTexture);
        return real(symbol);
    };
}

// A program that draws three one-byte planes (units 0 to 2) as the red, green and blue of the picture, for
// a read-back of a YUV420P frame's planes: rgbFromNv12 turns the raw output's limited-range BT.709 back
// into those three bytes. (The engine binds u_tex0..u_tex3 up to the first one a program lacks.)
inline const char* const kProbePlanes = R"(
out vec4 FragColor;
in vec2 v_tex_coord;
uniform sampler2D u_tex0;
uniform sampler2D u_tex1;
uniform sampler2D u_tex2;
void main() {
    FragColor = vec4(texture(u_tex0, v_tex_coord).r, texture(u_tex1, v_tex_coord).r,
                     texture(u_tex2, v_tex_coord).r, 1.0);
}
)";

// The process's one graphics device, made on the test thread (the GUI thread's start-up), which also
// renders the read-backs.
class MediaCoreEnvironment : public ::testing::Environment {
  public:
    static bool available() { return available_; }
    void SetUp() override {
        bindMediaCoreCounted();
        available_ = nimbic::GsDevice::createGsDevice();
        if (!available_) return;
        nimbic::GsDevice::initThreadContext();
        nimbic::GsDevice::addShader("probe_planes", glsl_src[1], kProbePlanes);
    }
    void TearDown() override {
        if (available_) nimbic::GsDevice::uninitThreadContext();
    }

  private:
    static inline bool available_ = false;
};

#define CLIENTS_REQUIRE_MEDIA_CORE()                                                                   \
    do {                                                                                               \
        if (!::clients_test::MediaCoreEnvironment::available())                                        \
            GTEST_SKIP() << "no graphics device here (EGL with desktop OpenGL 3.2 on Mesa is needed)"; \
    } while (0)

// One picture delivered by the raw output, copied.
struct Nv12Picture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> y, uv;  // rows of width bytes
    int Y(std::uint32_t col, std::uint32_t row) const { return y[row * width + col]; }
    int U(std::uint32_t col, std::uint32_t row) const { return uv[(row / 2) * width + (col / 2) * 2]; }
    int V(std::uint32_t col, std::uint32_t row) const { return uv[(row / 2) * width + (col / 2) * 2 + 1]; }
};

// Draws the item alone, filling a scene of width x height, and reads the picture back on this thread.
inline std::optional<Nv12Picture> renderItem(const nimbic::GsItem& item, std::uint32_t width,
                                             std::uint32_t height) {
    std::optional<Nv12Picture> picture;
    nimbic::GsScene scene = nimbic::GsScene::create(width, height);
    scene.addItem(item);
    scene.sortItem();
    nimbic::GsOutputRaw output = nimbic::GsOutputRaw::create(scene, width, height);
    const bool started =
        output.start([&](const std::uint8_t* dataY, std::int32_t strideY, const std::uint8_t* dataUV,
                         std::int32_t strideUV, std::uint32_t w, std::uint32_t h, std::int64_t) {
            Nv12Picture copy{w, h, {}, {}};
            for (std::uint32_t row = 0; row < h; ++row)
                copy.y.insert(copy.y.end(), dataY + row * strideY, dataY + row * strideY + w);
            for (std::uint32_t row = 0; row < h / 2; ++row)
                copy.uv.insert(copy.uv.end(), dataUV + row * strideUV, dataUV + row * strideUV + w);
            picture = std::move(copy);
        });
    EXPECT_TRUE(started) << "the raw output did not start";
    nimbic::GsDevice::handleFiler();
    nimbic::GsDevice::outputFrame(0);
    output.stop();
    output.destroy();
    scene.removeItem(item);
    scene.destroy();
    return picture;
}

// Limited-range BT.709 of an RGB colour: what the raw output gives for it, and back.
struct Yuv {
    int y, u, v;
};
inline Yuv bt709(int r, int g, int b) {
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {static_cast<int>(16 + 219 * y / 255 + 0.5),
            static_cast<int>(128 + 224 * (b - y) / 1.8556 / 255 + 0.5),
            static_cast<int>(128 + 224 * (r - y) / 1.5748 / 255 + 0.5)};
}

inline std::array<int, 3> rgbFromNv12(int y, int u, int v) {
    const double l = (y - 16) / 219.0, cb = (u - 128) / 224.0, cr = (v - 128) / 224.0;
    const auto byte = [](double x) { return std::clamp(static_cast<int>(x * 255 + 0.5), 0, 255); };
    return {byte(l + 1.5748 * cr), byte(l - 0.187324 * cb - 0.468124 * cr), byte(l + 1.8556 * cb)};
}

// A 64 x 48 clip of four solid quadrants (red, green, blue, white from the top left, clockwise as read:
// top left, top right, bottom left, bottom right), 30 fps for 1 s, H.264 in yuv420p, with a 440 Hz sine
// as AAC; made once per program with the ffmpeg command line.
class QuadrantClip {
  public:
    static constexpr std::uint32_t kWidth = 64;
    static constexpr std::uint32_t kHeight = 48;
    // The centre of each quadrant.
    static constexpr std::array<std::array<std::uint32_t, 2>, 4> kCentres = {
        {{16, 12}, {48, 12}, {16, 36}, {48, 36}}};

    static const QuadrantClip& instance() {
        static const QuadrantClip clip;
        return clip;
    }
    bool ok() const { return ok_; }
    std::string path() const { return (folder_.path() / "quadrants.mp4").string(); }
    std::string silentPath() const { return (folder_.path() / "quadrants_silent.mp4").string(); }
    // ffmpeg's decoding of the first picture: RGBA bytes, and the Y, U, V planes.
    const std::vector<std::uint8_t>& rgba() const { return rgba_; }
    const std::vector<std::uint8_t>& yuv() const { return yuv_; }
    std::array<int, 3> rgbAt(std::uint32_t x, std::uint32_t y) const {
        const std::size_t at = (y * kWidth + x) * 4;
        return {rgba_[at], rgba_[at + 1], rgba_[at + 2]};
    }
    Yuv yuvAt(std::uint32_t x, std::uint32_t y) const {
        const std::size_t lumaSize = kWidth * kHeight, chromaSize = lumaSize / 4;
        const std::size_t chroma = (y / 2) * (kWidth / 2) + x / 2;
        return {yuv_[y * kWidth + x], yuv_[lumaSize + chroma], yuv_[lumaSize + chromaSize + chroma]};
    }

  private:
    QuadrantClip() {
        const std::string quadrants =
            "color=c=red:s=32x24:r=30:d=1[a];color=c=lime:s=32x24:r=30:d=1[b];"
            "color=c=blue:s=32x24:r=30:d=1[c];color=c=white:s=32x24:r=30:d=1[d];"
            "[a][b]hstack[top];[c][d]hstack[bottom];[top][bottom]vstack,format=yuv420p[v]";
        ok_ =
            ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-filter_complex",
                    quadrants, "-map", "[v]", "-map", "0:a", "-c:v", "libx264", "-g", "30",
                    // Tagged BT.709, the colour the host's YUV planes come in: its planes are the
                    // command line's decode as it stands.
                    "-colorspace", "bt709", "-c:a", "aac", "-ac", "2", "-shortest", path()}) &&
            ffmpeg({"-i", path(), "-an", "-c:v", "copy", silentPath()});
        if (!ok_) return;
        const std::optional<std::string> rgba =
            runProgram({"ffmpeg", "-v", "error", "-i", path(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                        "rgba", "-"});
        const std::optional<std::string> yuv =
            runProgram({"ffmpeg", "-v", "error", "-i", path(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                        "yuv420p", "-"});
        ok_ = rgba && yuv && rgba->size() == kWidth * kHeight * 4 && yuv->size() == kWidth * kHeight * 3 / 2;
        if (!ok_) return;
        rgba_.assign(rgba->begin(), rgba->end());
        yuv_.assign(yuv->begin(), yuv->end());
    }

    host_test::TempDir folder_;
    bool ok_ = false;
    std::vector<std::uint8_t> rgba_, yuv_;
};

#define CLIENTS_REQUIRE_CLIP()                                                           \
    do {                                                                                 \
        if (!::clients_test::QuadrantClip::instance().ok())                              \
            GTEST_SKIP() << "the ffmpeg command line could not make the test clip here"; \
    } while (0)

}  // namespace clients_test
