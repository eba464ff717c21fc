// One 1920 x 1080 preview frame through NimbicPluginCApiSetTexture (pack-buffer read-back, vertical flip
// into a new 64-byte-aligned pixel buffer, publish and fetch), beside a bare glReadPixels of the same
// picture into client memory in the same run, so the bridge's own cost shows apart from the read-back's.
// Times are wall-clock milliseconds per frame on whatever GL the EGL display offers (Mesa's software
// renderer under scripts/test.sh's environment).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "nimbic_plugin/nimbic_plugin_api.h"
#include "support/egl_test_context.h"
#include "toolkit_teture_bridge.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The context and the presented picture, made once for every benchmark of the run.
struct Setup {
    nimbic_test::EglTestContext context;
    std::unique_ptr<nimbic_test::PresentedPicture> picture;
    bool ok = false;

    Setup() {
        if (!context.ok() || !context.makeCurrent()) return;
        picture = std::make_unique<nimbic_test::PresentedPicture>(kWidth, kHeight, nimbic_test::Pattern{});
        ok = picture->complete();
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void BM_PublishFrame(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no EGL desktop OpenGL 3.2 core context");
        return;
    }
    auto bridge = ToolkitTetureBridge::create(nullptr);
    s.picture->bindForReading();
    for (auto _ : state) {
        NimbicPluginCApiSetTexture(bridge.get(), nimbic_test::textureArgument(s.picture->texture()));
        benchmark::DoNotOptimize(bridge->copyPixelBuffer());
    }
    s.picture->unbindForReading();
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_PublishFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareReadPixels(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no EGL desktop OpenGL 3.2 core context");
        return;
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    s.picture->bindForReading();
    for (auto _ : state) {
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    s.picture->unbindForReading();
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_BareReadPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
