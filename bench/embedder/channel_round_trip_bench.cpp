// One method-channel round trip carrying a 17,640-byte PCM block (the largest routine payload: 100 ms of
// 44.1 kHz stereo 16-bit audio) from the calling thread to the platform thread and back, next to a bare
// condition-variable ping-pong between the same two threads. Prints both medians and their ratio.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>

#include "embedder/engine.h"
#include "embedder/method_channel.h"
#include "embedder/run_loop.h"

namespace {

using namespace embedder;

constexpr std::size_t kPayloadBytes = 17640;

// The calling thread is the benchmark's thread, with its own RunLoop standing in for the GUI loop.
struct Setup {
    std::shared_ptr<RunLoop> callerLoop = RunLoop::create();
    Engine engine{callerLoop};
    MethodChannel host{engine.platformMessenger(), "KivoEmbeded"};
    MethodChannel ui{engine.uiMessenger(), "KivoEmbeded"};
    Value payload{Bytes(kPayloadBytes, 0x5a)};

    Setup() {
        host.setMethodCallHandler(
            [](const MethodCall& call, MethodResult result) { result.success(call.argument); });
    }
    ~Setup() { callerLoop->shutdown(); }
};

Setup* setup = nullptr;

void channelRoundTrip(benchmark::State& state) {
    bool ok = true;
    // Each answer, on the caller's loop, starts the next call; the loop ends with the last iteration.
    std::function<void()> next = [&] {
        if (!state.KeepRunning()) {
            setup->callerLoop->quit();
            return;
        }
        setup->ui.invokeMethod("audioPlayerWriteBuffer", setup->payload, [&](const MethodResponse& response) {
            ok = ok && response.isSuccess() && response.value().asBytes().size() == kPayloadBytes;
            next();
        });
    };
    setup->callerLoop->post(next);
    setup->callerLoop->run();
    if (!ok) state.SkipWithError("a round trip failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayloadBytes));
}

// The same two threads: the platform thread runs the answering side as one long task.
void bareHandOff(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable cv;
    const Bytes* request = nullptr;   // guarded by mutex
    const Bytes* response = nullptr;  // guarded by mutex
    bool stop = false;                // guarded by mutex
    bool serverEnded = false;         // guarded by mutex
    const Bytes& payload = setup->payload.asBytes();
    setup->engine.platformLoop()->post([&] {
        std::unique_lock lock(mutex);
        while (true) {
            cv.wait(lock, [&] { return request != nullptr || stop; });
            if (stop) break;
            response = std::exchange(request, nullptr);
            cv.notify_all();
        }
        serverEnded = true;
        cv.notify_all();
    });
    for (auto _ : state) {
        std::unique_lock lock(mutex);
        request = &payload;
        cv.notify_all();
        cv.wait(lock, [&] { return response != nullptr; });
        benchmark::DoNotOptimize(std::exchange(response, nullptr));
    }
    std::unique_lock lock(mutex);
    stop = true;
    cv.notify_all();
    cv.wait(lock, [&] { return serverEnded; });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayloadBytes));
}

// Console output plus the medians, kept to print their ratio at the end.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median")
                medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatio() const {
        auto channel = medians_.find("channel_round_trip_17640_bytes");
        auto bare = medians_.find("bare_cv_hand_off");
        if (channel == medians_.end() || bare == medians_.end() || bare->second <= 0) return;
        std::printf(
            "\nmedian channel round trip: %.2f us, bare hand-off: %.2f us, ratio %.2f (target <= 3)\n",
            channel->second / 1000.0, bare->second / 1000.0, channel->second / bare->second);
    }

  private:
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    Setup shared;
    setup = &shared;
    for (auto* bench : {benchmark::RegisterBenchmark("bare_cv_hand_off", bareHandOff),
                        benchmark::RegisterBenchmark("channel_round_trip_17640_bytes", channelRoundTrip)}) {
        bench->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kNanosecond);
    }
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio();
    benchmark::Shutdown();
    setup = nullptr;
    return 0;
}
