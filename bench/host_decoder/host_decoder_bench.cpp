// Every frame of a 10 s 1080p30 H.264 clip read through the host's "readVideoFrame" (YUV 4:2:0: a channel
// call to the platform thread, the decoder object's worker, three media core texture uploads, the answer
// back on the caller's loop, the three textures released as the UI releases them) next to libframedeck's
// FFDecoder serving the same frames directly on the calling thread, in one process. Each iteration reads
// the whole clip on both sides, alternating which goes first; the two sides read two copies of the clip so
// that they share no decoding workers. The reported time is the host's; the counters give both rates and
// their ratio, and a summary against the target (at least 0.8x the direct rate) follows the table.
// "--without-device" runs without the graphics device (empty textures), which leaves the host's own share.
// The processor time of the whole process per frame is counted for both sides as well. A second benchmark
// times the three uploads of one frame alone, rows handed over in either order.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "embedder/engine.h"
#include "embedder/method_channel.h"
#include "embedder/run_loop.h"
#include "ffdecoder.h"
#include "graphics/gs_c_api.h"
#include "host/host_methods.h"
#include "host/host_plugin.h"
#include "movie_info.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using embedder::MethodResponse;
using embedder::Value;

constexpr int kFps = 30;
constexpr int kSeconds = 10;
constexpr int kFrames = kFps * kSeconds;
constexpr double kTarget = 0.8;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of every thread of this process (the decoding threads of both sides included). Only one
// side runs at a time, so the difference over a side's run is that side's cost, which a busy machine
// moves far less than the throughput.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The grid time of frame n in whole milliseconds, as the UI asks for it: 0, 33, 66, 100, ...
std::int64_t gridMs(int n) {
    return std::int64_t{n} * 1000 / kFps;
}

bool runProgram(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The clip, made once with the ffmpeg command line (x264, B-frames, a key frame every 2 s, a tone), and a
// copy of it; removed at exit.
struct Source {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("host-decoder-bench-" + std::to_string(getpid()));
    std::string hostPath = (dir / "host.mp4").string();
    std::string directPath = (dir / "direct.mp4").string();
    bool ok = false;

    Source() {
        std::filesystem::create_directories(dir);
        std::fprintf(stderr, "making the benchmark source: %s\n", hostPath.c_str());
        ok = runProgram({"ffmpeg",
                         "-nostdin",
                         "-v",
                         "error",
                         "-y",
                         "-f",
                         "lavfi",
                         "-i",
                         "testsrc2=size=1920x1080:rate=30",
                         "-f",
                         "lavfi",
                         "-i",
                         "sine=frequency=440:sample_rate=48000",
                         "-t",
                         std::to_string(kSeconds),
                         "-map",
                         "0:v",
                         "-map",
                         "1:a",
                         "-c:v",
                         "libx264",
                         "-preset",
                         "veryfast",
                         "-g",
                         "60",
                         "-pix_fmt",
                         "yuv420p",
                         "-c:a",
                         "aac",
                         "-ac",
                         "2",
                         hostPath}) &&
             std::filesystem::copy_file(hostPath, directPath);
    }
    ~Source() {
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }
};

// The UI's end of the channel on this thread, the host plug-in registered as the program registers it.
class HostSide {
  public:
    explicit HostSide(const std::string& path) {
        std::filesystem::create_directories(logs_);
        host::HostOptions options;
        options.log.directory = logs_;
        options.log.systemLog = host::HostLogOptions::SystemLog::Off;
        plugin_ = host::HostPlugin::registerWith(engine_.registrarFor(std::string(host::kHostChannelName)),
                                                 engine_.platformLoop(), std::move(options));
        const MethodResponse info = call("parseMediaInfo", Value(path));
        const Value* handle = info.value().find("handle");
        if (handle == nullptr) return;
        const MethodResponse decoder = call("createVideoDecoder", *handle);
        if (decoder.value().isInt()) decoder_ = decoder.value().asInt();
    }
    ~HostSide() {
        if (decoder_ != 0) call("destroyDecoder", Value(decoder_));
        loop_->shutdown();
        std::error_code error;
        std::filesystem::remove_all(logs_, error);
    }

    bool ok() const { return decoder_ != 0; }

    // Reads every frame in order, each request sent when the previous answer arrived (as a player that
    // waits for its frame); answers the seconds taken and counts the three-texture frames.
    double readAll(int* frames) {
        *frames = 0;
        int next = 0;
        std::function<void()> request = [&] {
            if (next == kFrames) {
                loop_->quit();
                return;
            }
            const Value argument(Value::Map{{"handle", decoder_}, {"pts", gridMs(next++)}, {"format", 2}});
            ui_.invokeMethod("readVideoFrame", argument, [&](const MethodResponse& answer) {
                const Value* texture2 = answer.value().find("texture2");
                if (answer.isSuccess() && texture2 != nullptr) ++*frames;
                for (const char* key : {"texture0", "texture1", "texture2"})
                    if (const Value* texture = answer.value().find(key))
                        destroyGsTexture(
                            reinterpret_cast<void*>(static_cast<std::intptr_t>(texture->asInt())));
                request();
            });
        };
        const Clock::time_point start = Clock::now();
        loop_->post(request);
        loop_->run();
        return secondsSince(start);
    }

  private:
    MethodResponse call(const std::string& method, Value argument) {
        MethodResponse response = MethodResponse::error("NO_ANSWER");
        loop_->post([&] {
            ui_.invokeMethod(method, argument, [&](const MethodResponse& answer) {
                response = answer;
                loop_->quit();
            });
        });
        loop_->run();
        return response;
    }

    std::filesystem::path logs_ =
        std::filesystem::temp_directory_path() / ("host-decoder-bench-logs-" + std::to_string(getpid()));
    std::shared_ptr<embedder::RunLoop> loop_ = embedder::RunLoop::create();
    embedder::Engine engine_{loop_};
    std::shared_ptr<host::HostPlugin> plugin_;
    embedder::MethodChannel ui_{engine_.uiMessenger(), std::string(host::kHostChannelName)};
    std::int64_t decoder_ = 0;
};

// libframedeck's decoder on the same kind of stream, asked for the same times on this thread.
class DirectSide {
  public:
    explicit DirectSide(const std::string& path) {
        ff::MovieCtx* movie = ff::getMovieInfo(path.c_str(), nullptr);
        if (movie == nullptr || movie->nb_video < 1) return;
        opened_ = decoder_.open(movie->streams[movie->video_index[0]]);
    }
    bool ok() const { return opened_; }

    double readAll(int* frames) {
        *frames = 0;
        const Clock::time_point start = Clock::now();
        for (int n = 0; n < kFrames; ++n) {
            ff::RequireVideoFrame request;
            request.pts = ff::Rational{gridMs(n) * 1000 + 999, 1'000'000};
            request.fmt = ff::kPixelYuv420p;
            request.divider = 1;
            if (decoder_.getVideoFrame(request)) ++*frames;
        }
        return secondsSince(start);
    }

  private:
    ff::FFDecoder decoder_;
    bool opened_ = false;
};

struct Figures {
    std::vector<double> hostFps, directFps;
    std::vector<double> hostCpuMs, directCpuMs;  // processor time of the whole process per frame
};
Figures g_figures;
bool g_device = false;  // the graphics device exists: textures have storage

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_EveryFrameThroughReadVideoFrame(benchmark::State& state) {
    static Source source;
    if (!source.ok) {
        state.SkipWithError("ffmpeg could not make the source");
        return;
    }
    HostSide host(source.hostPath);
    DirectSide direct(source.directPath);
    if (!host.ok() || !direct.ok()) {
        state.SkipWithError("the clip did not open");
        return;
    }
    bool hostFirst = true;
    for (auto _ : state) {
        int hostFrames = 0, directFrames = 0;
        double hostSeconds = 0, directSeconds = 0, hostCpu = 0, directCpu = 0;
        const auto readHost = [&] {
            const double cpu = processCpuSeconds();
            hostSeconds = host.readAll(&hostFrames);
            hostCpu = processCpuSeconds() - cpu;
        };
        const auto readDirect = [&] {
            const double cpu = processCpuSeconds();
            directSeconds = direct.readAll(&directFrames);
            directCpu = processCpuSeconds() - cpu;
        };
        if (hostFirst) {
            readHost();
            readDirect();
        } else {
            readDirect();
            readHost();
        }
        hostFirst = !hostFirst;
        if (hostFrames != kFrames || directFrames != kFrames) {
            state.SkipWithError("a side did not deliver every frame");
            return;
        }
        state.SetIterationTime(hostSeconds);
        g_figures.hostFps.push_back(kFrames / hostSeconds);
        g_figures.directFps.push_back(kFrames / directSeconds);
        g_figures.hostCpuMs.push_back(hostCpu * 1000 / kFrames);
        g_figures.directCpuMs.push_back(directCpu * 1000 / kFrames);
        // hostFirst now names the order of the next round.
        std::fprintf(stderr,
                     "round %zu (%s first): host %.1f, direct %.1f frames/s, ratio %.3f; "
                     "processor ms per frame: host %.2f, direct %.2f\n",
                     g_figures.hostFps.size(), hostFirst ? "direct" : "host", g_figures.hostFps.back(),
                     g_figures.directFps.back(), g_figures.hostFps.back() / g_figures.directFps.back(),
                     g_figures.hostCpuMs.back(), g_figures.directCpuMs.back());
    }
    state.counters["host_fps"] = median(g_figures.hostFps);
    state.counters["direct_fps"] = median(g_figures.directFps);
    state.counters["ratio"] = median(g_figures.hostFps) / median(g_figures.directFps);
    state.counters["host_cpu_ms"] = median(g_figures.hostCpuMs);
    state.counters["direct_cpu_ms"] = median(g_figures.directCpuMs);
}
BENCHMARK(BM_EveryFrameThroughReadVideoFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// The media core's share alone: one decoded 1080p frame's three planes (the library's line sizes) made into
// textures and released, as the decoder service and the UI do for every frame: rows top first
// (createGsTexture, reversed on the way) and bottom first (createGsTextureBottomUp, the service's road when
// the library delivers them so). No decoding, no channel: this is what the uploads cost the host per frame,
// measured in processor time, so a busy machine moves it less than the throughput above.
void BM_UploadYuv420pPlanes(benchmark::State& state) {
    const bool bottomUp = state.range(0) != 0;
    state.SetLabel(bottomUp ? "bottom row first" : "top row first");
    const auto create = bottomUp ? &createGsTextureBottomUp : &createGsTexture;
    constexpr std::uint32_t kWidth = 1920, kHeight = 1080;
    const std::vector<std::uint8_t> luma(std::size_t{kWidth} * kHeight, 0x51);
    const std::vector<std::uint8_t> chroma(std::size_t{kWidth / 2} * (kHeight / 2), 0xa3);
    if (!g_device) {
        state.SkipWithError("no graphics device");
        return;
    }
    for (auto _ : state) {
        void* planes[3] = {create(luma.data(), kWidth, 2, kWidth, kHeight),
                           create(chroma.data(), kWidth / 2, 2, kWidth / 2, kHeight / 2),
                           create(chroma.data(), kWidth / 2, 2, kWidth / 2, kHeight / 2)};
        for (void* texture : planes)
            destroyGsTexture(texture);
    }
    state.counters["frames_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UploadYuv420pPlanes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // The UI makes the one graphics device at start-up. "--without-device" leaves it out: the textures are
    // then empty and cost nothing, which shows the host's own share apart from the media core's uploads.
    bool wanted = true;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--without-device")
            wanted = false;
        else
            args.push_back(argv[i]);
    }
    argc = static_cast<int>(args.size());
    argv = args.data();
    const bool device = wanted && createGsDevice() && gsDeviceInitThreadContext();
    g_device = device;
    if (!device) std::fprintf(stderr, "no graphics device: texture uploads are not measured\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_figures.hostFps.empty()) {
        const double host = median(g_figures.hostFps);
        const double direct = median(g_figures.directFps);
        std::printf("\nsummary: %d frames of 1920x1080 H.264 per run, medians of %zu runs\n", kFrames,
                    g_figures.hostFps.size());
        std::printf("  through \"readVideoFrame\" (3 textures each%s): %7.1f frames/s\n",
                    device ? "" : ", empty", host);
        std::printf("  FFDecoder directly:                         %7.1f frames/s\n", direct);
        std::printf(
            "  processor time per frame (whole process): %.2f ms through the host, %.2f ms directly\n",
            median(g_figures.hostCpuMs), median(g_figures.directCpuMs));
        std::printf("  ratio %.2f (target >= %.1f): %s\n", host / direct, kTarget,
                    host / direct >= kTarget ? "met" : "NOT met");
    }
    if (device) {
        gsDeviceUninitThreadContext();
        destroyGsDevice();
    }
    return 0;
}
