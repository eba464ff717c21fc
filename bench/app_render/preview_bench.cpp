// The preview render thread's costs on this machine's renderer: one preview frame (the filter, output and
// display steps under the device lock, with the render context drawing a 1920 x 1080 scene of four textured
// layers and the overlays of a selected one into a 960 x 540 view that presents into the plug-in's bridge),
// as median and 95th percentile against the 33 ms a frame has at 30 fps; and the tick period of a real
// preview thread poked every 30 ms as the playback clock pokes it (every tick drawing; 30 ms while the frame
// fits in the period, since a tick's draw is part of it).
//
//   build/bin/app_render_preview_bench   (EGL_PLATFORM=surfaceless LIBGL_ALWAYS_SOFTWARE=1 without a display)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "detail/library_loader.h"
#include "embedder/engine.h"
#include "embedder/run_loop.h"
#include "embedder/task.h"
#include "nimbic/gs_device.h"
#include "nimbic/gs_device_ffi.h"
#include "nimbic/gs_item.h"
#include "nimbic/gs_scene.h"
#include "nimbic/gs_texture.h"
#include "nimbic/gs_view.h"
#include "nimbic/nimbic.h"
#include "nimbic/nimbic_method_channel.h"
#include "render/preview_loop.h"
#include "render/preview_thread.h"
#include "render/render_context.h"

namespace {

using namespace cutloom;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr double kBudgetMs = 1000.0 / 30;

struct Stats {
    double median = 0, p95 = 0, max = 0;
};

Stats statsOf(std::vector<double> samples) {
    Stats stats;
    if (samples.empty()) return stats;
    std::sort(samples.begin(), samples.end());
    stats.median = samples[samples.size() / 2];
    stats.p95 = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
    stats.max = samples.back();
    return stats;
}

// A layer: a picture of its own size with a gradient, so that sampling is not trivially cached.
nimbic::GsItem layer(int width, int height, nimbic::Offset pos, double rotation, std::int32_t z) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bytes.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = static_cast<std::uint8_t>(x * 255 / width);
            p[1] = static_cast<std::uint8_t>(y * 255 / height);
            p[2] = static_cast<std::uint8_t>(z * 60);
            p[3] = 255;
        }
    }
    std::optional<nimbic::GsTexture> texture = nimbic::GsTexture::create(bytes, width, height, width * 4);
    nimbic::GsItem item = nimbic::GsItem::create(width, height);
    item.setTexture(texture ? &*texture : nullptr);
    item.setShader("rgba");
    item.setPos(pos);
    item.setRotation(rotation);
    item.setZ(z);
    return item;
}

// The GUI side: the engine with the texture plug-in, the project scene of four layers and the preview view.
struct Stage {
    std::shared_ptr<embedder::RunLoop> loop = embedder::RunLoop::create();
    embedder::Engine engine{loop};
    std::optional<nimbic::GsScene> scene;
    std::vector<nimbic::GsItem> layers;
    std::optional<nimbic::GsView> view;
    std::optional<std::int64_t> textureId;

    bool build() {
        void* plugin = nimbic::detail::LibraryLoader::open("libnimbic.so");
        auto registerPlugin = reinterpret_cast<void (*)(embedder::PluginRegistrar*)>(
            nimbic::detail::LibraryLoader::lookupOf(plugin)("NimbicPluginRegister"));
        registerPlugin(&engine.registrarFor("NimbicPlugin"));
        nimbic::NimbicPlatform::setInstance(
            std::make_shared<nimbic::MethodChannelNimbic>(engine.uiMessenger()));
        std::optional<std::int64_t> bridge;
        loop->post([&] {
            [](Stage& stage, std::optional<std::int64_t>& bridge) -> embedder::Task<void> {
                const nimbic::NimbicCore core;
                stage.textureId = co_await core.registerTexture();
                if (stage.textureId) bridge = co_await core.output(*stage.textureId);
                stage.loop->quit();
            }(*this, bridge)
                                                                         .detach();
        });
        loop->run();
        if (!bridge) return false;

        scene = nimbic::GsScene::create(1920, 1080);
        layers.push_back(layer(1920, 1080, {0, 0}, 0, 0));
        layers.push_back(layer(1280, 720, {-200, -100}, 0, 1));
        layers.push_back(layer(960, 540, {300, 200}, 0.3, 2));
        layers.push_back(layer(640, 360, {-500, 250}, -0.2, 3));
        for (const nimbic::GsItem& item : layers)
            scene->addItem(item);
        scene->sortItem();
        view = nimbic::GsView::create(960, 540, *bridge);
        view->setBackgroundColor(0.2, 0.2, 0.2);
        view->setScene(&*scene);
        view->attach();
        return true;
    }

    // The editing overlays on or off: a selected layer (frame, handles, rotate icon) and a snap guide.
    void showOverlays(bool shown) {
        layers[2].setSelected(shown);
        view->setClampX(shown ? 0.0 : std::numeric_limits<double>::quiet_NaN());
    }

    ~Stage() {
        if (view) {
            view->detach();
            view->destroy();
        }
        layers.clear();
        scene.reset();
        if (textureId) {
            loop->post([this] {
                [](Stage& stage) -> embedder::Task<void> {
                    co_await nimbic::NimbicCore().unregisterTexture(*stage.textureId);
                    stage.loop->quit();
                }(*this)
                                        .detach();
            });
            loop->run();
        }
        nimbic::NimbicPlatform::setInstance(nullptr);
    }
};

Stage* g_stage = nullptr;

// Preview frames drawn on a thread set up as the preview thread sets itself up.
void BM_PreviewFrame(benchmark::State& state) {
    g_stage->showOverlays(state.range(1) != 0);
    std::vector<double> frameMs;
    for (auto _ : state) {
        std::thread preview([&] {
            nimbic::NimbicCore::ensureInitialized();
            nimbic::GsDevice::initThreadContext();
            nimbic::GsView::setDrawFunction(
                [](nimbic::GsView& view) { RenderContext::instance().drawView(view); });
            for (int i = 0; i < 5; ++i)  // warm-up: programs, first uploads
                PreviewLoop::drawFrame();
            for (std::int64_t i = 0; i < state.range(0); ++i) {
                const Clock::time_point start = Clock::now();
                const std::optional<std::string> failure = PreviewLoop::drawFrame();
                frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                if (failure) std::fprintf(stderr, "frame failed: %s\n", failure->c_str());
            }
            nimbic::GsView::setDrawFunction(nullptr);
            RenderContext::releaseInstance();
            nimbic::GsDevice::uninitThreadContext();
        });
        preview.join();
    }
    const Stats stats = statsOf(frameMs);
    state.counters["frames"] = static_cast<double>(frameMs.size());
    state.counters["median_ms"] = stats.median;
    state.counters["p95_ms"] = stats.p95;
    state.counters["max_ms"] = stats.max;
    state.counters["budget_ms"] = kBudgetMs;
}
BENCHMARK(BM_PreviewFrame)
    ->ArgNames({"frames", "overlays"})
    ->Args({300, 1})
    ->Args({300, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same frame step by step (each under its own device lock), to see where a frame's time goes: the
// filter step, the output step and the display step (the scene rendered at 1920 x 1080, the view drawn by
// the render context with its overlays, converted and read back into the bridge), and within the display
// step the render context's drawView alone.
void BM_PreviewFrameSteps(benchmark::State& state) {
    g_stage->showOverlays(true);
    std::vector<double> filterMs, outputMs, displayMs;
    static std::vector<double> hookMs;  // the render context's own part of the display step
    hookMs.clear();
    const auto timed = [](std::vector<double>& into, auto step) {
        nimbic::GsDevice::enterContext();
        const Clock::time_point start = Clock::now();
        step();
        into.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        nimbic::GsDevice::leaveContext();
    };
    for (auto _ : state) {
        std::thread preview([&] {
            nimbic::NimbicCore::ensureInitialized();
            nimbic::GsDevice::initThreadContext();
            nimbic::GsView::setDrawFunction([](nimbic::GsView& view) {
                const Clock::time_point start = Clock::now();
                RenderContext::instance().drawView(view);
                hookMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            });
            for (int i = 0; i < 5; ++i)
                PreviewLoop::drawFrame();
            hookMs.clear();
            for (int i = 0; i < state.range(0); ++i) {
                timed(filterMs, [] { nimbic::GsDevice::handleFiler(); });
                timed(outputMs, [] { nimbic::GsDevice::outputFrame(0); });
                timed(displayMs, [] { nimbic::GsDeviceFFI::gsDeviceDrawDisplay(); });
            }
            nimbic::GsView::setDrawFunction(nullptr);
            RenderContext::releaseInstance();
            nimbic::GsDevice::uninitThreadContext();
        });
        preview.join();
    }
    state.counters["filter_median_ms"] = statsOf(filterMs).median;
    state.counters["output_median_ms"] = statsOf(outputMs).median;
    state.counters["display_median_ms"] = statsOf(displayMs).median;
    state.counters["draw_view_median_ms"] = statsOf(hookMs).median;
}
BENCHMARK(BM_PreviewFrameSteps)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

// A real preview thread poked every 30 ms (the playback clock's rhythm) for the given number of ticks: the
// time from one tick's wait to the next, which is the 30 ms period while the frame drawn on every tick fits
// in it.
void BM_TickPeriodUnderPokes(benchmark::State& state) {
    g_stage->showOverlays(true);
    struct Ticks {
        std::mutex mutex;
        std::vector<Clock::time_point> starts;  // guarded by mutex: when each wait began
    };
    const auto ticks = std::make_shared<Ticks>();
    const std::size_t wanted = static_cast<std::size_t>(state.range(0));
    embedder::RunLoop& loop = *g_stage->loop;
    for (auto _ : state) {
        PreviewThread::Options options;
        options.wait = [ticks](embedder::WorkerContext& context, PreviewLoop::Clock::time_point deadline) {
            {
                std::lock_guard lock(ticks->mutex);
                ticks->starts.push_back(Clock::now());
            }
            return PreviewLoop::sleep(context, deadline);
        };
        std::unique_ptr<PreviewThread> preview;  // made on the loop: its owner needs one
        bool stopping = false;
        std::function<void()> poke = [&] {
            if (stopping) return;
            preview->notifyRealTimePreview();
            std::size_t seen = 0;
            {
                std::lock_guard lock(ticks->mutex);
                seen = ticks->starts.size();
            }
            if (seen >= wanted) {
                stopping = true;
                [](PreviewThread& thread, embedder::RunLoop& loop) -> embedder::Task<void> {
                    co_await thread.stop();
                    loop.quit();
                }(*preview, loop)
                                                                          .detach();
                return;
            }
            loop.postDelayed(milliseconds(30), poke);
        };
        loop.post([&] {
            preview = std::make_unique<PreviewThread>(options);
            preview->start();
            loop.postDelayed(milliseconds(30), poke);
        });
        loop.run();
    }
    std::vector<double> periods;
    {
        std::lock_guard lock(ticks->mutex);
        for (std::size_t i = 1; i < ticks->starts.size(); ++i)
            periods.push_back(
                std::chrono::duration<double, std::milli>(ticks->starts[i] - ticks->starts[i - 1]).count());
    }
    const Stats stats = statsOf(periods);
    state.counters["ticks"] = static_cast<double>(periods.size());
    state.counters["median_ms"] = stats.median;
    state.counters["p95_ms"] = stats.p95;
    state.counters["max_ms"] = stats.max;
}
BENCHMARK(BM_TickPeriodUnderPokes)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    nimbic::NimbicCore::ensureInitialized();
    if (!nimbic::GsDevice::createGsDevice()) {
        std::fprintf(stderr, "no graphics device (no EGL desktop OpenGL 3.2 context) here\n");
        return 1;
    }
    int status = 0;
    {
        Stage stage;
        if (!stage.build()) {
            std::fprintf(stderr, "the texture plug-in gave no bridge\n");
            return 1;
        }
        g_stage = &stage;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_stage = nullptr;
    }
    return status;
}
