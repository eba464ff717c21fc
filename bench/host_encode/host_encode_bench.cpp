// An export through the host channel beside the ffmpeg command line encoding the same raw pictures and
// samples with the same settings, in one run: 600 NV12 pictures of 1920 x 1080 (60 distinct ones, made by
// ffmpeg's testsrc2 with light temporal noise, cycled) at 30 fps and 20 s of a 44.1 kHz stereo tone, into MP4
// with libx264 (veryfast, tune ssim, no B-frames, 8,000 kbit/s, a key frame every 2 s, BT.709 limited range)
// and AAC at 128 kbit/s. Our side drives the channel as the export loop does (each picture by address, then
// the 20 ms blocks up to the next picture, every call awaited); ffmpeg reads the pictures from a pipe fed
// from memory and the samples from a file. The sides alternate; the medians of the wall times and their ratio
// (target: at most 1.1) are printed, with the median of each round's ratio and the CPU time of each side
// (ours: this whole process; ffmpeg: the child plus this process feeding its pipe), which a busy machine
// disturbs far less than the wall time.
//
//   host_encode_bench [rounds=3] [both|channel|ffmpeg]   (one side alone is for profiling)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "embedder/engine.h"
#include "embedder/method_channel.h"
#include "embedder/run_loop.h"
#include "ffmpeg_encode_as_host.h"
#include "host/host_methods.h"
#include "host/host_plugin.h"

extern char** environ;

namespace {

using embedder::Bytes;
using embedder::MethodResponse;
using embedder::Value;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kFrames = 600;
constexpr int kDistinctFrames = 60;
constexpr int kBitrateKbps = 8000;
constexpr int kKeyFrameSeconds = 2;
// NV12 is a full-size luma plane followed by interleaved chroma of half the height: 1920 * 1080 *
// 3 / 2 = 3,110,400 bytes.
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 3 / 2;
// Samples per channel in 20 ms at 44.1 kHz: 44100 * 0.02 = 882, a whole number, so the blocks
// never drift against the clock.
constexpr int kBlockFrames = 882;
// 600 * 1000 / 30 / 20 = 1000 blocks, which is 882,000 samples per channel.
constexpr int kBlocks = kFrames * 1000 / kFps / 20;  // 20 s in 20 ms blocks

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// User plus system CPU seconds of this process, or of its waited-for children.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Spawns argv (no shell) with the given descriptors as its standard input and output (-1: inherit).
pid_t spawn(std::vector<std::string> argv, int in, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 in the child clears close-on-exec on the copy, so pipes opened with O_CLOEXEC reach the
    // program only as descriptors 0 and 1.
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    std::vector<char*> args;
    // argv is taken by value because the spawn call wants writable char pointers; the strings stay
    // alive until it has returned.
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    // The call reports failure through its return value, and pid is then set back to -1, which the
    // callers test for.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool waitExit(pid_t pid) {
    int status = 0;
    // A signal can interrupt the wait, so EINTR tries again; other errors count as a failed child.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The 60 distinct source pictures, NV12, packed.
std::optional<std::vector<std::uint8_t>> makePictures() {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = spawn(
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30,noise=alls=6:allf=t",
         "-frames:v", std::to_string(kDistinctFrames), "-pix_fmt", "nv12", "-f", "rawvideo", "-"},
        -1, out[1]);
    // The child now holds the only write end, so read() returns 0 when ffmpeg exits. With this
    // copy open, output that ended early would leave the loop below waiting forever.
    close(out[1]);
    std::vector<std::uint8_t> pictures(kFrameBytes * kDistinctFrames);
    std::size_t got = 0;
    while (pid > 0 && got < pictures.size()) {
        // A pipe hands over far less than a picture at a time, so the loop adds up pieces until
        // all 60 * 3,110,400 = 186,624,000 bytes have come or the stream ends.
        const ssize_t n = read(out[0], pictures.data() + got, pictures.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Closed before the wait: a child still writing then gets an error instead of blocking on a
    // full pipe that nobody reads.
    close(out[0]);
    // The length is checked after the wait, so a started child is reaped even when its output was
    // short.
    if (pid <= 0 || !waitExit(pid) || got != pictures.size()) return std::nullopt;
    return pictures;
}

// Builds the whole tone as interleaved 16-bit stereo, 4 bytes per sample pair: 1000 * 882 * 4 =
// 3,528,000 bytes. Both channels carry the same value, with a peak of 12000 out of 32767.
Bytes makeTone() {
    Bytes samples(std::size_t{kBlocks} * kBlockFrames * 4);
    for (std::size_t i = 0; i < samples.size() / 4; ++i) {
        const auto value =
            static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * 440.0 * i / 44100.0)));
        for (int c = 0; c < 2; ++c) {
            // Written low byte first whatever the machine's byte order, since ffmpeg is told to
            // read s16le: 12000 is 0x2ee0 and is stored as e0, 2e.
            samples[4 * i + 2 * c] = static_cast<std::uint8_t>(value & 0xff);
            samples[4 * i + 2 * c + 1] = static_cast<std::uint8_t>((value >> 8) & 0xff);
        }
    }
    return samples;
}

// Whole seconds are computed in integers and only the part within a second is rounded, so rounding
// errors do not build up: frame 2 gives 66667, frame 30 exactly 1000000 and frame 31 gives
// 1033333.
std::int64_t frameToPtsUs(int n) {
    return (n / kFps) * 1000000LL + std::llround((n % kFps) * (1e6 / kFps));
}

// The UI's end of the channel on this thread's loop, and the host plug-in as the program registers it.
class Host {
  public:
    explicit Host(const std::filesystem::path& logs)
        : plugin_(host::HostPlugin::registerWith(engine_.registrarFor(std::string(host::kHostChannelName)),
                                                 engine_.platformLoop(), options(logs))) {}
    ~Host() { loop_->shutdown(); }

    // Makes the asynchronous channel look synchronous: the request is posted, the loop runs on
    // this thread, and the answer's callback stores the response and stops the loop. The lambdas
    // may capture locals by reference because run() keeps this function on the stack until then. A
    // loop that stops without an answer yields the NO_ANSWER error.
    MethodResponse call(const std::string& method, Value argument = {}) {
        std::optional<MethodResponse> response;
        // Sent from inside the loop, as a UI thread sends: the answer comes back to it.
        loop_->post([&] {
            ui_.invokeMethod(method, std::move(argument), [&](const MethodResponse& answer) {
                response = answer;
                loop_->quit();
            });
        });
        loop_->run();
        return response.value_or(MethodResponse::error("NO_ANSWER"));
    }

  private:
    static host::HostOptions options(const std::filesystem::path& logs) {
        host::HostOptions options;
        options.log.directory = logs;
        options.log.systemLog = host::HostLogOptions::SystemLog::Off;
        return options;
    }

    // The order of these members matters. The engine is built on the loop, and the plug-in and the
    // channel are built from the engine; destruction runs the other way, after the destructor has
    // shut the loop down.
    std::shared_ptr<embedder::RunLoop> loop_ = embedder::RunLoop::create();
    embedder::Engine engine_{loop_};
    std::shared_ptr<host::HostPlugin> plugin_;
    embedder::MethodChannel ui_{engine_.uiMessenger(), std::string(host::kHostChannelName)};
};

// Our export; the wall time in seconds, or a negative number when a call failed.
double exportThroughTheChannel(Host& host, const std::vector<std::uint8_t>& pictures, const Bytes& tone,
                               const std::filesystem::path& path) {
    // The clock covers creating the encoders and the writer as well as flushing and destroying
    // them, to match the ffmpeg side, where starting the process and waiting for its exit are
    // timed too.
    const auto start = Clock::now();
    bool ok = true;
    // A failed call is printed and clears ok, but its response is still returned. The sending
    // loops stop on ok, while the flush and destroy calls at the end run in either case.
    const auto call = [&](const char* method, Value argument) {
        MethodResponse response = host.call(method, std::move(argument));
        if (!response.isSuccess()) {
            std::fprintf(stderr, "%s: %s\n", method, response.toDebugString().c_str());
            ok = false;
        }
        return response;
    };
    const Value audio =
        call("createAudioEncoder",
             Value::Map{{"type", 1}, {"sample_rate", 44100}, {"channel_num", 2}, {"bitrate", 128000}})
            .value();
    const Value video = call("createVideoEncoder", Value::Map{{"width", kWidth},
                                                              {"height", kHeight},
                                                              {"fps", kFps},
                                                              {"bitrate", kBitrateKbps},
                                                              {"key_frame_interval", kKeyFrameSeconds}})
                            .value();
    // The writer is created from the AAC extradata and the H.264 parameter sets, so both encoders
    // have to exist before it does.
    const Value extradata = call("audioEncoderGetExtraData", audio).value();
    const Value sps = call("videoEncoderGetSps", video).value();
    const Value pps = call("videoEncoderGetPps", video).value();
    const Value writer = call("createMediaWriter", Value::Map{{"path", path.string()},
                                                              {"sample_rate", 44100},
                                                              {"channel_num", 2},
                                                              {"audio_bitrate", 128000},
                                                              {"audio_extradata", extradata},
                                                              {"enable_video", true},
                                                              {"width", kWidth},
                                                              {"height", kHeight},
                                                              {"fps", kFps},
                                                              {"video_bitrate", kBitrateKbps},
                                                              {"key_frame_interval", kKeyFrameSeconds},
                                                              {"sps", sps},
                                                              {"pps", pps}})
                             .value();
    call("audioEncoderSetWriter", Value::Map{{"handle", audio}, {"writer", writer}});
    call("videoEncoderSetWriter", Value::Map{{"handle", video}, {"writer", writer}});
    // Two counters for one position in the sound: audioUs in microseconds is compared with the
    // picture times, audioPts in samples per channel is sent as the timestamp and locates the
    // block in the tone.
    std::int64_t audioUs = 0;
    std::int64_t audioPts = 0;
    for (int n = 0; n < kFrames && ok; ++n) {
        const std::uint8_t* picture = pictures.data() + (n % kDistinctFrames) * kFrameBytes;
        // Only addresses cross the channel, so the pictures must stay in memory during the call;
        // the caller owns them for the whole run. The chroma plane starts 1920 * 1080 = 2,073,600
        // bytes in, and its rows are as long as the luma rows because U and V bytes alternate.
        const Value frame =
            call("videoEncoderSendNV12Frame",
                 Value::Map{{"handle", video},
                            {"data_y", static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(picture))},
                            {"linesize_y", kWidth},
                            {"data_uv", static_cast<std::int64_t>(
                                            reinterpret_cast<std::uintptr_t>(picture + kWidth * kHeight))},
                            {"linesize_uv", kWidth},
                            {"width", kWidth},
                            {"height", kHeight},
                            {"pts", frameToPtsUs(n)}})
                .value();
        ok = ok && frame == Value(1);
        const std::int64_t next = frameToPtsUs(n + 1);
        // Sends sound until it reaches the next picture's time. Picture 0 (next at 33333) takes
        // the blocks at 0 and 20000, picture 1 (66667) those at 40000 and 60000, picture 2
        // (100000) only the one at 80000. The last picture ends at 20,000,000, after exactly 1000
        // blocks, so the iterators stay inside the tone.
        while (audioUs < next && ok) {
            const auto first = tone.begin() + audioPts * 4;
            const Value taken = call("audioEncoderSendS16Samples",
                                     Value::Map{{"handle", audio},
                                                {"pts", audioPts},
                                                {"data", Bytes(first, first + kBlockFrames * 4)}})
                                    .value();
            // The expected answer is a byte count, 882 * 4 = 3528; a different one ends the export
            // as failed.
            ok = ok && taken == Value(kBlockFrames * 4);
            audioPts += kBlockFrames;
            audioUs += 20000;
        }
    }
    // Both encoders are flushed and destroyed before the writer they were attached to, which goes
    // last.
    call("audioEncoderFlush", audio);
    call("videoEncoderFlush", video);
    call("destroyAudioEncoder", audio);
    call("destroyVideoEncoder", video);
    call("destroyMediaWriter", writer);
    const double seconds = secondsSince(start);
    return ok ? seconds : -1;
}

// ffmpeg on the same pictures and samples; the wall time in seconds, or a negative number on failure.
double exportWithFfmpeg(const std::vector<std::uint8_t>& pictures, const std::filesystem::path& samples,
                        const std::filesystem::path& path) {
    const auto start = Clock::now();
    int in[2];
    // With O_CLOEXEC the child does not inherit the write end. If it did, ffmpeg would hold its
    // own input open and never see the end of the pictures.
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const pid_t pid = spawn(bench_support::withHostEncode({"ffmpeg",     "-y",
                                                           "-v",         "error",
                                                           "-f",         "rawvideo",
                                                           "-pix_fmt",   "nv12",
                                                           "-s",         size,
                                                           "-framerate", std::to_string(kFps),
                                                           "-i",         "pipe:0",
                                                           "-f",         "s16le",
                                                           "-ar",        "44100",
                                                           "-ac",        "2",
                                                           "-i",         samples.string(),
                                                           "-pix_fmt",   "nv12",
                                                           path.string()},
                                                          kFps, kBitrateKbps, kKeyFrameSeconds),
                            in[0], -1);
    // Leaves ffmpeg as the only reader, so a write cannot block on a pipe that nobody drains once
    // ffmpeg has gone.
    close(in[0]);
    bool written = pid > 0;
    for (int n = 0; n < kFrames && written; ++n) {
        const std::uint8_t* picture = pictures.data() + (n % kDistinctFrames) * kFrameBytes;
        std::size_t done = 0;
        while (done < kFrameBytes) {
            // The pipe may accept only part of a picture, hence the running offset. The write
            // blocks while the pipe is full, so ffmpeg sets the pace.
            const ssize_t w = write(in[1], picture + done, kFrameBytes - done);
            if (w <= 0) {
                written = false;
                break;
            }
            done += static_cast<std::size_t>(w);
        }
    }
    // Closing the pipe is what tells ffmpeg that the pictures are over. It has to come before the
    // wait, or each process would wait for the other.
    close(in[1]);
    const bool exited = pid > 0 && waitExit(pid);
    const double seconds = secondsSince(start);
    return written && exited ? seconds : -1;
}

// Sorts its own copy, so the caller's rounds keep their order. It needs at least one value. An
// even count averages the middle two: 5.0 and 6.0 give 5.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string sides = argc > 2 ? argv[2] : "both";
    std::string pattern = (std::filesystem::temp_directory_path() / "host-encode-bench.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the folder's real name is in pattern only
    // after this call.
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    const std::filesystem::path folder = pattern;

    std::printf("making %d distinct 1080p pictures and %d s of sound...\n", kDistinctFrames, kFrames / kFps);
    const std::optional<std::vector<std::uint8_t>> pictures = makePictures();
    if (!pictures) {
        std::fprintf(stderr, "the ffmpeg command line could not make the source pictures\n");
        std::filesystem::remove_all(folder);
        return 1;
    }
    const Bytes tone = makeTone();
    const std::filesystem::path samples = folder / "tone.s16";
    // The temporary stream closes at the end of the statement, so the samples are completely
    // written before ffmpeg opens the file.
    std::ofstream(samples, std::ios::binary).write(reinterpret_cast<const char*>(tone.data()), tone.size());

    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> oursCpu;
    std::vector<double> theirsCpu;
    std::vector<double> roundRatios;
    {
        // One host serves all rounds, while each export creates and destroys its own encoders and
        // writer. The enclosing braces end its life before the file sizes are read.
        Host host(folder);
        for (int round = 0; round < rounds; ++round) {
            // Alternate which side goes first, so neither always meets a warmer machine.
            double roundOurs = 0;
            double roundTheirs = 0;
            for (int side = 0; side < 2; ++side) {
                // In round 0 the first side is ours and the second ffmpeg; in round 1 the
                // comparison flips and ffmpeg goes first.
                const bool oursNow = (side == 0) == (round % 2 == 0);
                // "channel" skips the ffmpeg side; a word other than "both" and "channel" skips
                // ours.
                if (sides != "both" && (sides == "channel") != oursNow) continue;
                const double selfBefore = cpuSeconds(RUSAGE_SELF);
                // Children count only once they have been waited for. exportWithFfmpeg() waits
                // before it returns, so its child falls inside this difference, while the ffmpeg
                // that made the pictures is already in the starting value.
                const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
                const double seconds =
                    oursNow ? exportThroughTheChannel(host, *pictures, tone, folder / "ours.mp4")
                            : exportWithFfmpeg(*pictures, samples, folder / "ffmpeg.mp4");
                const double cpu =
                    cpuSeconds(RUSAGE_SELF) - selfBefore + cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
                if (seconds < 0) {
                    std::fprintf(stderr, "%s export failed\n", oursNow ? "the channel" : "the ffmpeg");
                    std::filesystem::remove_all(folder);
                    return 1;
                }
                std::printf("round %d  %-8s %6.2f s  cpu %6.2f s\n", round + 1,
                            oursNow ? "channel" : "ffmpeg", seconds, cpu);
                (oursNow ? ours : theirs).push_back(seconds);
                (oursNow ? oursCpu : theirsCpu).push_back(cpu);
                (oursNow ? roundOurs : roundTheirs) = seconds;
            }
            // A side that was skipped leaves its time at 0, so only rounds with both sides give a
            // ratio.
            if (roundOurs > 0 && roundTheirs > 0) roundRatios.push_back(roundOurs / roundTheirs);
        }
    }
    // With one side alone there is nothing to compare; the lines printed per round are the whole
    // result.
    if (ours.empty() || theirs.empty()) {
        std::filesystem::remove_all(folder);
        return 0;
    }
    // Each round writes to the same two names, so these are the sizes from the last round.
    const double sizeOurs = static_cast<double>(std::filesystem::file_size(folder / "ours.mp4"));
    const double sizeTheirs = static_cast<double>(std::filesystem::file_size(folder / "ffmpeg.mp4"));
    const double ratio = median(ours) / median(theirs);
    std::printf("\n%d x %dx%d NV12 + %d s AAC -> MP4, median of %d rounds\n", kFrames, kWidth, kHeight,
                kFrames / kFps, rounds);
    std::printf("  through the channel  %6.2f s  (%.0f fps)  %.1f MB\n", median(ours), kFrames / median(ours),
                sizeOurs / 1e6);
    std::printf("  ffmpeg command line  %6.2f s  (%.0f fps)  %.1f MB\n", median(theirs),
                kFrames / median(theirs), sizeTheirs / 1e6);
    std::printf("  ratio %.3f (target <= 1.1): %s\n", ratio, ratio <= 1.1 ? "met" : "MISSED");
    // The two medians above can come from different rounds, while these ratios compare
    // neighbouring runs. Times of 10, 12, 11 against 10, 10, 12 give 11 / 10 = 1.1 from the
    // medians, but 1.0 as the median of 1.0, 1.2 and 0.917.
    std::printf("  median of the rounds' ratios %.3f; cpu %.1f s against %.1f s (ratio %.3f)\n",
                median(roundRatios), median(oursCpu), median(theirsCpu), median(oursCpu) / median(theirsCpu));
    std::filesystem::remove_all(folder);
    return 0;
}
