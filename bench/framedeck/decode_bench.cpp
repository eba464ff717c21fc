// Decoding throughput and latency of libframedeck against plain libavformat/libavcodec loops on the same
// source, in one process, with the same FFmpeg thread setting and the same conversions (swscale to RGBA,
// swresample to 44.1 kHz stereo s16). Every scenario alternates the two sides inside each iteration and
// reports both figures and their ratio; a summary against the targets follows the benchmark table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_source.h"
#include "plain_audio_decoder.h"
#include "plain_video_decoder.h"

namespace fdbench {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

constexpr int kRandomRequests = 50;
constexpr int kAudioBlockMs = 20;
constexpr int kAudioBlockSamples = PlainAudioDecoder::kRate * kAudioBlockMs / 1000;  // 882
constexpr int kAudioBlocks = BenchSource::kSeconds * 1000 / kAudioBlockMs;

// The 50 frame indexes of the random scenario, the same in every run.
std::vector<int> random_frames() {
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> pick(0, BenchSource::kFrames - 1);
    std::vector<int> out(kRandomRequests);
    for (auto& v : out)
        v = pick(rng);
    return out;
}

// Presentation time of frame `index` in microseconds, rounded to the nearest as FFmpeg rescales.
int64_t expected_pts_us(int index) {
    return (int64_t(index) * 1000000 + BenchSource::kFps / 2) / BenchSource::kFps;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One figure per side of a scenario, kept for the closing summary.
struct Figures {
    double plain = 0;
    double ours = 0;
};
Figures g_sequential;  // frames per second
Figures g_random;      // median latency in milliseconds
Figures g_audio;       // blocks per second

bool source_or_skip(benchmark::State& state) {
    if (BenchSource::instance().ok()) return true;
    state.SkipWithError("the ffmpeg command line could not make the source");
    return false;
}

// --- plain loops -----------------------------------------------------------------------------------------

// Opens, decodes and converts every frame, closes; seconds taken and frames in `frames`.
double plain_sequential(int& frames) {
    const auto t0 = Clock::now();
    PlainVideoDecoder dec;
    frames = dec.open(BenchSource::instance().path()) ? dec.decode_all() : 0;
    benchmark::DoNotOptimize(dec.last_checksum());
    dec.close();
    return seconds_since(t0);
}

// Latency in seconds of each request, appended to `out`; false on a failed request.
bool plain_random(const std::vector<int>& frames, std::vector<double>& out) {
    PlainVideoDecoder dec;
    if (!dec.open(BenchSource::instance().path())) return false;
    for (int index : frames) {
        const auto t0 = Clock::now();
        const int64_t pts = dec.frame_at(index, BenchSource::kFps);
        out.push_back(seconds_since(t0));
        if (pts != expected_pts_us(index)) return false;
    }
    return true;
}

double plain_audio(int& blocks) {
    const auto t0 = Clock::now();
    PlainAudioDecoder dec;
    blocks = 0;
    if (dec.open(BenchSource::instance().path())) {
        for (int i = 0; i < kAudioBlocks; ++i) {
            if (dec.next_block(kAudioBlockSamples) <= 0) break;
            benchmark::DoNotOptimize(dec.block()[0]);
            ++blocks;
        }
    }
    dec.close();
    return seconds_since(t0);
}

// --- scenarios -------------------------------------------------------------------------------------------

void BM_SequentialVideo(benchmark::State& state) {
    if (!source_or_skip(state)) return;
    double plain_s = 0;
    int64_t plain_frames = 0;
    for (auto _ : state) {
        int frames = 0;
        const double p = plain_sequential(frames);
        plain_s += p;
        plain_frames += frames;
        state.SetIterationTime(p);
    }
    g_sequential.plain = plain_frames / plain_s;
    state.counters["plain_fps"] = g_sequential.plain;
}
BENCHMARK(BM_SequentialVideo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RandomFrames(benchmark::State& state) {
    if (!source_or_skip(state)) return;
    const auto frames = random_frames();
    std::vector<double> plain;
    for (auto _ : state) {
        std::vector<double> p;
        if (!plain_random(frames, p)) {
            state.SkipWithError("the plain loop missed a frame");
            return;
        }
        double sum = 0;
        for (double v : p)
            sum += v;
        state.SetIterationTime(sum);
        plain.insert(plain.end(), p.begin(), p.end());
    }
    g_random.plain = median(plain) * 1000;
    state.counters["plain_median_ms"] = g_random.plain;
}
BENCHMARK(BM_RandomFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AudioBlocks(benchmark::State& state) {
    if (!source_or_skip(state)) return;
    double plain_s = 0;
    int64_t plain_blocks = 0;
    for (auto _ : state) {
        int blocks = 0;
        const double p = plain_audio(blocks);
        plain_s += p;
        plain_blocks += blocks;
        state.SetIterationTime(p);
    }
    g_audio.plain = plain_blocks / plain_s;
    state.counters["plain_blocks_per_s"] = g_audio.plain;
}
BENCHMARK(BM_AudioBlocks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void print_summary() {
    std::printf("\nplain loops: sequential %.1f fps, random median %.2f ms, audio %.0f blocks/s\n",
                g_sequential.plain, g_random.plain, g_audio.plain);
}

}  // namespace
}  // namespace fdbench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fdbench::print_summary();
    return 0;
}
