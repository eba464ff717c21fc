// One export frame: four textured items composited into a 1920 x 1080 scene, converted to NV12 and read
// back through the raw output in direct mode (the export's path). Beside it, a bare glReadPixels of the
// same number of bytes (1920 x 1080 x 3 / 2) from a render target, so the conversion's cost shows apart
// from the read-back's; also the same bytes through a pack buffer (the output's way) and the scene step
// alone. Times are wall-clock milliseconds per frame.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/graphics_output_raw.h"
#include "graphics/graphics_scene.h"
#include "graphics/mutex_locker.h"
#include "graphics/opengl/egl/graphics_device_egl.h"
#include "graphics/opengl/gl_api.h"
#include "graphics/opengl/gl_context_binding.h"
#include "graphics/opengl/graphics_pack_buffer_gl.h"
#include "graphics/opengl/graphics_texture_gl.h"

namespace {

constexpr unsigned kWidth = 1920;
constexpr unsigned kHeight = 1080;

// Four items as the scene's public items draw them: texture on unit 0, program, rectangle.
class FourItems : public GraphicsScene::DrawCallback {
  public:
    FourItems(GraphicsContextGL* context, std::vector<GraphicsTexture*> textures)
        : context_(context), textures_(std::move(textures)) {}
    void Draw() override {
        const internal_transform items[4] = {
            {{-480, -270}, {960, 540}, 0.0f},
            {{480, -270}, {960, 540}, 0.1f},
            {{-480, 270}, {960, 540}, -0.2f},
            {{0, 0}, {1920, 1080}, 0.0f},  // full-frame overlay, half transparent
        };
        context_->SetViewPort(0, 0, kWidth, kHeight);
        for (int i = 0; i < 4; ++i) {
            textures_[i]->BindShaderResource(0);
            if (context_->BindShader("rgba")) {
                context_->DrawRect(items[i], {static_cast<float>(kWidth), static_cast<float>(kHeight)});
                context_->UnbindShader();
            }
            textures_[i]->ReleaseShaderResource();
        }
    }

  private:
    GraphicsContextGL* const context_;
    std::vector<GraphicsTexture*> textures_;
};

class CountingSink : public GraphicsOutputRaw::OutputRawCallback {
  public:
    CountingSink() : OutputRawCallback(GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12) {}
    void OnOutputRawData(const GraphicsFrame& frame, uint64_t) override {
        checksum += frame.plane(0)[frame.stride(0) * (frame.height() / 2) + frame.width() / 2];
        frames++;
    }
    uint64_t checksum = 0;
    int64_t frames = 0;
};

std::unique_ptr<GraphicsTexture> Picture(GraphicsDevice* device, unsigned w, unsigned h, uint8_t alpha,
                                         int seed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            uint8_t* p = &bytes[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x + seed * 40);
            p[1] = static_cast<uint8_t>(y + seed * 80);
            p[2] = static_cast<uint8_t>((x ^ y) + seed);
            p[3] = alpha;
        }
    }
    std::unique_ptr<GraphicsTexture> texture(device->CreateTexture(GRAPHICS_FORMAT_RGBA, w, h));
    if (texture) texture->Update(bytes.data(), w * 4);
    return texture;
}

void BM_CompositeNv12Frame(benchmark::State& state) {
    GraphicsDeviceEGL device;
    if (!device.Init()) {
        state.SkipWithError("no EGL context");
        return;
    }
    std::vector<std::unique_ptr<GraphicsTexture>> owned;
    owned.push_back(Picture(&device, 1280, 720, 255, 1));
    owned.push_back(Picture(&device, 1280, 720, 255, 2));
    owned.push_back(Picture(&device, 1920, 1080, 255, 3));
    owned.push_back(Picture(&device, 1920, 1080, 128, 4));
    std::vector<GraphicsTexture*> textures;
    for (auto& t : owned)
        textures.push_back(t.get());
    std::unique_ptr<GraphicsScene> scene(device.CreateScene(kWidth, kHeight));
    std::unique_ptr<GraphicsOutputRaw> output(device.CreateOutputRaw(scene.get(), kWidth, kHeight));
    if (!scene || !output || textures.size() != 4 || !textures[3]) {
        state.SkipWithError("engine objects not created");
        return;
    }
    FourItems draw(device.context(), textures);
    scene->Attach(&draw);
    scene->AddRef();
    CountingSink sink;
    output->Attach(&sink, true);
    // Argument 0: the scene step alone (no output runs); 1: the scene step and one NV12 frame.
    const bool with_output = state.range(0) != 0;
    uint64_t pts = 0;
    for (auto _ : state) {
        device.HandleFilter();
        device.OutputFrame(pts, with_output ? 1 : 0);
        pts += 33333;
    }
    benchmark::DoNotOptimize(sink.checksum);
    if (with_output && sink.frames != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("frames missing");
    state.SetLabel(with_output ? "scene + NV12 read-back" : "scene only");
    output->Detach();
    scene->Detach();
}
BENCHMARK(BM_CompositeNv12Frame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_BareReadPixels(benchmark::State& state) {
    GraphicsDeviceEGL device;
    if (!device.Init()) {
        state.SkipWithError("no EGL context");
        return;
    }
    GraphicsContextEGL* context = device.context();
    // One byte per pixel, 1920 x 1620: the bytes of one NV12 frame.
    GraphicsTextureGL target(context, GRAPHICS_FORMAT_R8, kWidth, kHeight * 3 / 2);
    if (!target.Init(true)) {
        state.SkipWithError("render target not created");
        return;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(kWidth) * kHeight * 3 / 2);
    MutexLocker<GraphicsContextImpl> lock(context);
    GLContextBinding binding(context);
    target.BindRenderTarget();
    glClearColor(0.5f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    target.ReleaseRenderTarget();
    target.BindReadFrameBuffer();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (auto _ : state) {
        glReadPixels(0, 0, kWidth, kHeight * 3 / 2, GL_RED, GL_UNSIGNED_BYTE, bytes.data());
        benchmark::DoNotOptimize(bytes.data());
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    target.ReleaseReadFrameBuffer();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_BareReadPixels)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The same bytes the way the raw output reads them: into a pixel-pack buffer, then mapped and copied out.
void BM_PackBufferReadPixels(benchmark::State& state) {
    GraphicsDeviceEGL device;
    if (!device.Init()) {
        state.SkipWithError("no EGL context");
        return;
    }
    GraphicsContextEGL* context = device.context();
    GraphicsTextureGL target(context, GRAPHICS_FORMAT_R8, kWidth, kHeight * 3 / 2);
    if (!target.Init(true)) {
        state.SkipWithError("render target not created");
        return;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(kWidth) * kHeight * 3 / 2);
    MutexLocker<GraphicsContextImpl> lock(context);
    GLContextBinding binding(context);
    GraphicsPackBufferGL pack(context, static_cast<unsigned>(bytes.size()));
    pack.Init();
    target.BindRenderTarget();
    glClearColor(0.5f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    target.ReleaseRenderTarget();
    target.BindReadFrameBuffer();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (auto _ : state) {
        pack.Bind();
        glReadPixels(0, 0, kWidth, kHeight * 3 / 2, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        if (const void* mapped = pack.Map()) {
            std::memcpy(bytes.data(), mapped, bytes.size());
            pack.Unmap();
        }
        pack.Unbind();
        benchmark::DoNotOptimize(bytes.data());
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    target.ReleaseReadFrameBuffer();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PackBufferReadPixels)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
