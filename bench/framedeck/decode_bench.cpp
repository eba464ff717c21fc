// Decoding throughput and latency of libframedeck against plain libavformat/libavcodec loops on the same
// source, in one process, with the same FFmpeg thread setting and the same conversions (swscale to RGBA,
// swresample to 44.1 kHz stereo s16). Every scenario runs both sides inside each iteration (alternating
// which goes first), times decoding only (not opening or closing) and reports both figures and their
// ratio; a summary against the targets follows the benchmark table. The reported time is framedeck's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_source.h"
#include "ffdecoder.h"
#include "movie_ctx.h"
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

// Seconds to decode and convert every frame of a freshly opened decoder (opening and closing are not
// timed); the frame count in `frames`.
double plain_sequential(int& frames) {
    PlainVideoDecoder dec;
    frames = 0;
    if (!dec.open(BenchSource::instance().path())) return 0;
    const auto t0 = Clock::now();
    frames = dec.decode_all();
    const double s = seconds_since(t0);
    benchmark::DoNotOptimize(dec.last_checksum());
    return s;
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

// Seconds to read every 20 ms block of a freshly opened decoder (opening and closing are not timed).
double plain_audio(int& blocks) {
    PlainAudioDecoder dec;
    blocks = 0;
    if (!dec.open(BenchSource::instance().path())) return 0;
    const auto t0 = Clock::now();
    for (int i = 0; i < kAudioBlocks; ++i) {
        if (dec.next_block(kAudioBlockSamples) <= 0) break;
        benchmark::DoNotOptimize(dec.block()[0]);
        ++blocks;
    }
    return seconds_since(t0);
}

// --- libframedeck ---------------------------------------------------------------------------------------

const ff::StreamCtx* source_stream(ff::StreamType type) {
    ff::MovieCtx* movie = ff::FFDecoder::probe(BenchSource::instance().path().c_str(), nullptr);
    if (movie == nullptr) return nullptr;
    for (int i = 0; i < movie->nb_streams; ++i) {
        if (movie->streams[i] != nullptr && movie->streams[i]->type == type) return movie->streams[i];
    }
    return nullptr;
}

ff::RequireVideoFrame rgba_at(int index) {
    ff::RequireVideoFrame req;
    req.pts = ff::Rational{index, BenchSource::kFps};
    req.fmt = ff::kPixelRgba;
    req.divider = 1;
    return req;
}

// Seconds to ask a freshly opened decoder for every frame at its 30 fps time (opening and closing are not
// timed); the frame count in `frames`.
double ours_sequential(const ff::StreamCtx* video, int& frames) {
    ff::FFDecoder dec;
    frames = 0;
    if (!dec.open(video)) return 0;
    const auto t0 = Clock::now();
    for (int i = 0; i < BenchSource::kFrames; ++i) {
        auto pic = dec.getVideoFrame(rgba_at(i));
        if (!pic) break;
        benchmark::DoNotOptimize(pic->data[0][0]);
        ++frames;
    }
    return seconds_since(t0);
}

bool ours_random(const ff::StreamCtx* video, const std::vector<int>& frames, std::vector<double>& out) {
    ff::FFDecoder dec;
    if (!dec.open(video)) return false;
    for (int index : frames) {
        const auto t0 = Clock::now();
        auto pic = dec.getVideoFrame(rgba_at(index));
        out.push_back(seconds_since(t0));
        if (!pic || pic->pts != expected_pts_us(index)) return false;
    }
    return true;
}

// Seconds to read every 20 ms block of a freshly opened decoder (opening and closing are not timed, as in
// the plain loop).
double ours_audio(const ff::StreamCtx* audio, int& blocks) {
    ff::FFDecoder dec;
    blocks = 0;
    if (!dec.open(audio)) return 0;
    const auto t0 = Clock::now();
    for (int i = 0; i < kAudioBlocks; ++i) {
        ff::RequireAudioFrame req;
        req.range =
            ff::Range{ff::Rational{i * kAudioBlockMs, 1000}, ff::Rational{(i + 1) * kAudioBlockMs, 1000}};
        req.fmt = ff::kSampleS16;
        req.sample_rate = PlainAudioDecoder::kRate;
        req.channels = PlainAudioDecoder::kChannels;
        auto block = dec.getAudioFrame(req);
        if (!block || block->nb_samples <= 0) break;
        benchmark::DoNotOptimize(block->data[0][0]);
        ++blocks;
    }
    return seconds_since(t0);
}

// --- scenarios -------------------------------------------------------------------------------------------

// A throughput scenario: each iteration runs both sides once (each returns its decoding seconds and counts
// its units in its argument) and times framedeck's. On success `rates` gets both sides' units per second
// and the counters "plain_<unit>", "framedeck_<unit>" and "ratio" are set; when framedeck gives fewer than
// `expected` units the benchmark is skipped with `missed` and `rates` stays as it was.
template <typename PlainRun, typename OursRun>
void paired_rates(benchmark::State& state, PlainRun plain, OursRun ours, int expected, const char* missed,
                  const std::string& unit, Figures& rates) {
    double plain_s = 0, ours_s = 0;
    int64_t plain_units = 0, ours_units = 0;
    bool plain_first = true;
    for (auto _ : state) {
        int pu = 0, ou = 0;
        double p = 0, o = 0;
        // Alternate the order so neither side always runs on a warmer cache.
        if (plain_first) {
            p = plain(pu);
            o = ours(ou);
        } else {
            o = ours(ou);
            p = plain(pu);
        }
        plain_first = !plain_first;
        if (ou != expected) return state.SkipWithError(missed);
        plain_s += p;
        ours_s += o;
        plain_units += pu;
        ours_units += ou;
        state.SetIterationTime(o);
    }
    rates = {plain_units / plain_s, ours_units / ours_s};
    state.counters["plain_" + unit] = rates.plain;
    state.counters["framedeck_" + unit] = rates.ours;
    state.counters["ratio"] = rates.ours / rates.plain;
}

void BM_SequentialVideo(benchmark::State& state) {
    if (!source_or_skip(state)) return;
    const ff::StreamCtx* video = source_stream(ff::kStreamVideo);
    if (video == nullptr) return state.SkipWithError("the decoder cannot probe the source");
    paired_rates(
        state, plain_sequential, [video](int& frames) { return ours_sequential(video, frames); },
        BenchSource::kFrames, "the decoder missed frames", "fps", g_sequential);
}
BENCHMARK(BM_SequentialVideo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_RandomFrames(benchmark::State& state) {
    if (!source_or_skip(state)) return;
    const ff::StreamCtx* video = source_stream(ff::kStreamVideo);
    if (video == nullptr) return state.SkipWithError("the decoder cannot probe the source");
    const auto frames = random_frames();
    std::vector<double> plain, ours;
    for (auto _ : state) {
        std::vector<double> p, o;
        if (!plain_random(frames, p)) return state.SkipWithError("the plain loop missed a frame");
        if (!ours_random(video, frames, o)) return state.SkipWithError("the decoder missed a frame");
        double sum = 0;
        for (double v : o)
            sum += v;
        state.SetIterationTime(sum);
        plain.insert(plain.end(), p.begin(), p.end());
        ours.insert(ours.end(), o.begin(), o.end());
    }
    g_random = {median(plain) * 1000, median(ours) * 1000};
    state.counters["plain_median_ms"] = g_random.plain;
    state.counters["framedeck_median_ms"] = g_random.ours;
    state.counters["ratio"] = g_random.ours / g_random.plain;
}
BENCHMARK(BM_RandomFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AudioBlocks(benchmark::State& state) {
    if (!source_or_skip(state)) return;
    const ff::StreamCtx* audio = source_stream(ff::kStreamAudio);
    if (audio == nullptr) return state.SkipWithError("the decoder cannot probe the source");
    paired_rates(
        state, plain_audio, [audio](int& blocks) { return ours_audio(audio, blocks); }, kAudioBlocks,
        "the decoder missed blocks", "blocks_per_s", g_audio);
}
BENCHMARK(BM_AudioBlocks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// One line per scenario: both figures, the ratio (framedeck to plain) and whether it meets the target.
void print_summary() {
    struct Line {
        const char* name;
        Figures f;
        bool higher_is_better;
        double target;
    };
    const Line lines[] = {
        {"sequential 1080p30 RGBA (fps)", g_sequential, true, 0.9},
        {"50 random frames, median (ms)", g_random, false, 1.2},
        {"20 ms audio blocks (blocks/s)", g_audio, true, 0.9},
    };
    std::printf("\n%-31s %10s %10s %7s  %s\n", "scenario", "plain", "framedeck", "ratio", "target");
    for (const auto& l : lines) {
        if (l.f.plain <= 0 || l.f.ours <= 0) {
            std::printf("%-31s not run\n", l.name);
            continue;
        }
        const double ratio = l.f.ours / l.f.plain;
        const bool met = l.higher_is_better ? ratio >= l.target : ratio <= l.target;
        std::printf("%-31s %10.2f %10.2f %7.3f  %s %.1fx %s\n", l.name, l.f.plain, l.f.ours, ratio,
                    l.higher_is_better ? ">=" : "<=", l.target, met ? "met" : "MISSED");
    }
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
