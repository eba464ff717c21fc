// One export frame: four textured items composited into a 1920 x 1080 scene, converted to NV12 and read
// back through the raw output in direct mode (the export's path). Beside it, a bare glReadPixels of the
// same number of bytes (1920 x 1080 x 3 / 2) from a render target, so the conversion's cost shows apart
// from the read-back's; also the same bytes through a pack buffer (the output's way) and the scene step
// alone. Times are wall-clock milliseconds per frame.
//
// BM_UiLockWaitDuringExport: an export-like thread runs that frame step back to back under the engine lock
// (gsDeviceEnter ... gsDeviceLeave), optionally beside a preview-like thread stepping every 30 ms, while
// this (UI) thread takes the engine lock every few milliseconds. Counters: the export step's mean time,
// the UI thread's mean and worst wait, and the worst wait in steps: how many frame steps held the lock
// while the UI thread waited for it (target: at most 2).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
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

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A loop of frame steps on a thread of its own, each under the engine lock as the editor's loops run
// them. The export's: a raw NV12 output of `scene` and its steps back to back. The preview's: no output,
// the filter, output and display steps every 30 ms.
enum class LoopKind { kExport, kPreview };

class StepLoop {
  public:
    StepLoop(GraphicsDeviceEGL* device, GraphicsScene* scene, LoopKind kind)
        : device_(device), scene_(scene), kind_(kind) {
        thread_ = std::thread([this] { Run(); });
    }
    ~StepLoop() {
        stop_ = true;
        thread_.join();
    }
    double mean_step_ms() const { return steps_ ? total_ms_ / static_cast<double>(steps_) : 0.0; }
    bool started() const { return steps_.load() >= 2; }
    // Steps that have left the engine lock so far.
    uint64_t steps() const { return steps_.load(); }

  private:
    void Run() {
        device_->InitThreadContext();
        // The output is this thread's: attached here, run by this thread's steps only.
        std::unique_ptr<GraphicsOutputRaw> output;
        CountingSink sink;
        if (kind_ == LoopKind::kExport) {
            output.reset(device_->CreateOutputRaw(scene_, kWidth, kHeight));
            if (output) output->Attach(&sink, true);
        }
        for (uint64_t pts = 0; !stop_; pts += 33333) {
            const auto start = Clock::now();
            device_->EnterThreadContext();
            device_->HandleFilter();
            device_->OutputFrame(kind_ == LoopKind::kExport ? pts : 0, 1);
            if (kind_ == LoopKind::kPreview) device_->DrawDisplay();
            steps_++;  // counted under the lock: a waiter that got the lock sees every step it waited for
            device_->LeaveThreadContext();
            total_ms_ = total_ms_ + Ms(Clock::now() - start);
            if (kind_ == LoopKind::kPreview) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        if (output) output->Detach();
        device_->UninitThreadContext();
    }

    GraphicsDeviceEGL* const device_;
    GraphicsScene* const scene_;
    const LoopKind kind_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> steps_{0};
    std::atomic<double> total_ms_{0.0};
    std::thread thread_;
};

void BM_UiLockWaitDuringExport(benchmark::State& state) {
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
    std::unique_ptr<GraphicsScene> export_scene(device.CreateScene(kWidth, kHeight));
    std::unique_ptr<GraphicsScene> preview_scene(device.CreateScene(kWidth, kHeight));
    if (!export_scene || !preview_scene || !textures[3]) {
        state.SkipWithError("engine objects not created");
        return;
    }
    FourItems draw(device.context(), textures);
    // The export's scene is used by its output, the preview's by a view: a use mark each, as the public
    // objects set them.
    export_scene->Attach(&draw);
    export_scene->AddRef();
    preview_scene->Attach(&draw);
    preview_scene->AddRef();
    const bool with_preview = state.range(0) != 0;
    auto exporting = std::make_unique<StepLoop>(&device, export_scene.get(), LoopKind::kExport);
    std::unique_ptr<StepLoop> preview;
    if (with_preview) preview = std::make_unique<StepLoop>(&device, preview_scene.get(), LoopKind::kPreview);
    while (!exporting->started() || (preview && !preview->started()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    auto steps = [&] { return exporting->steps() + (preview ? preview->steps() : 0); };
    double worst_ms = 0.0;
    double total_ms = 0.0;
    uint64_t worst_steps = 0;
    int64_t waits = 0;
    int offset = 0;
    for (auto _ : state) {
        // Ask at varying points of the export's step.
        std::this_thread::sleep_for(std::chrono::microseconds(3000 + 1700 * (offset++ % 7)));
        const uint64_t before = steps();
        const auto asked = Clock::now();
        device.EnterThreadContext();
        const double waited = Ms(Clock::now() - asked);
        // The steps that held the lock while this thread waited (all have left it now).
        worst_steps = std::max(worst_steps, steps() - before);
        device.LeaveThreadContext();
        worst_ms = std::max(worst_ms, waited);
        total_ms += waited;
        waits++;
    }
    state.counters["export_step_ms"] = exporting->mean_step_ms();
    state.counters["ui_wait_mean_ms"] = waits ? total_ms / static_cast<double>(waits) : 0.0;
    state.counters["ui_wait_worst_ms"] = worst_ms;
    state.counters["ui_wait_worst_steps"] = static_cast<double>(worst_steps);
    state.SetLabel(with_preview ? "export + preview every 30 ms" : "export alone");
    preview.reset();
    exporting.reset();
    export_scene->Detach();
    preview_scene->Detach();
}
BENCHMARK(BM_UiLockWaitDuringExport)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
