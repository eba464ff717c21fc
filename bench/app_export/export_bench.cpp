// Our export of the reference timeline beside the ffmpeg program doing the same composition, as child
// processes of one run. The timeline (1920 x 1080, 30 fps, 20 s): a full-frame H.264 clip with its sound, a
// 640 x 360 inset of a second clip at opacity 0.8, a 400 x 400 PNG, a 5 s title in Chinese and Latin
// letters, and an MP3 at volume 64 of 128; exported as H.264 at 8,000 kbit/s with AAC at 128 kbit/s into
// MP4. The media is made with the ffmpeg program at start; the project is a ".clw2" file written from the
// document values. Our side is this program again (export_bench --export project out), which starts the GUI
// thread's pieces as the editor does (offscreen toolkit, media core with the bundle's programs, text
// painter), the real host services in-process, and exports through the render manager's export thread; its
// stats line names where the time went. ffmpeg's side is one filter_complex with libx264 set as our host sets
// it (veryfast, tune ssim, no B-frames, a key frame every second, BT.709 limited range). The sides alternate
// (each round runs both, back to back); wall time, CPU time (user + system) and peak RSS (wait4) of each
// child are printed as median and range, with the ratios to ffmpeg's and the load average before each run.
//
//   export_bench [rounds=5] [both|ours|ffmpeg] [keep] [--cores N] [--seconds S] [--against OTHER]
//     keep: any third word keeps the media folder
//     --cores N: this process and so both sides run on N of its CPUs (as `taskset` would set them)
//     --seconds S: the timeline's length (20)
//     --against OTHER: another build's export_bench exports the same project once more; its file is compared
//       with ours (identical bytes, or ffmpeg's PSNR, which must be at least 50 dB)
//   export_bench --export project.clw2 out.mp4 [ms [speed]]  (one export alone, for perf; ms: its length)
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "asset_bundle.h"
#include "drawable/thread_role.h"
#include "embedder/engine.h"
#include "embedder/run_loop.h"
#include "embedder/task.h"
#include "embeded_plugin/embeded_platform.h"
#include "embeded_plugin/qt/local_text_painter.h"
#include "embeded_plugin/qt/text_raster_request.h"
#include "embeded_plugin/qt/text_rasterizer.h"
#include "ffmpeg_encode_as_host.h"
#include "host/host_methods.h"
#include "host/host_plugin.h"
#include "host/process_memory.h"
#include "nimbic/gs_device.h"
#include "nimbic/nimbic.h"
#include "render/export_loop.h"
#include "render/render_manager.h"
#include "works/works_document.h"
#include "works/works_xml.h"

extern char** environ;

namespace {

using namespace cutloom;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
int kSeconds = 20;  // --seconds
constexpr int kBitrateKbps = 8000;
constexpr int kKeyFrameSeconds = 1;
constexpr const char* kFontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr const char* kFontFamily = "WenQuanYi Micro Hei";
constexpr int kFontSize = 54;  // points: 72 pixels at the text slices' 4/3 pixels per point
constexpr int kFontPixels = 72;
constexpr const char* kTitle = "你好, Cutloom 世界";
// Item centres from the scene centre (y downwards) and the top-left corners ffmpeg's overlay takes.
constexpr int kInsetX = 560, kInsetY = -280;      // 640 x 360
constexpr int kPictureX = -600, kPictureY = 250;  // 400 x 400

// --- child processes ------------------------------------------------------------------------------------

struct ChildResult {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKib = 0;
    std::string output;  // its standard output
};

// Runs argv (no shell), collecting its standard output (its standard error goes to errors when named);
// wall time from spawn to exit, rusage from wait4.
ChildResult runChild(std::vector<std::string> argv, const fs::path& errors = {}) {
    ChildResult result;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (!errors.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = -1;
    const bool spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    if (!spawned) return result;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return result;
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto secondsOf = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    result.cpuSeconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    result.peakKib = usage.ru_maxrss;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

bool ffmpeg(std::vector<std::string> arguments) {
    std::vector<std::string> argv{"ffmpeg", "-y", "-v", "error"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runChild(std::move(argv)).ok;
}

// --- the reference timeline -----------------------------------------------------------------------------

struct Media {
    fs::path main, inset, picture, music;
};

std::optional<Media> makeMedia(const fs::path& folder) {
    const std::string seconds = std::to_string(kSeconds);
    Media media{folder / "main.mp4", folder / "inset.mp4", folder / "picture.png", folder / "music.mp3"};
    // Sources with detail and motion, so that neither decoding nor encoding is trivially cheap.
    const bool made =
        ffmpeg({"-f",        "lavfi",
                "-i",        "testsrc2=size=1920x1080:rate=30:duration=" + seconds + ",noise=alls=8:allf=t",
                "-f",        "lavfi",
                "-i",        "sine=frequency=440:sample_rate=44100:duration=" + seconds,
                "-c:v",      "libx264",
                "-preset",   "veryfast",
                "-b:v",      "10M",
                "-g",        "60",
                "-pix_fmt",  "yuv420p",
                "-c:a",      "aac",
                "-b:a",      "128k",
                "-ac",       "2",
                "-shortest", media.main.string()}) &&
        ffmpeg(
            {"-f",       "lavfi",   "-i",        "testsrc=size=1280x720:rate=30:duration=" + seconds,
             "-f",       "lavfi",   "-i",        "sine=frequency=880:sample_rate=44100:duration=" + seconds,
             "-c:v",     "libx264", "-preset",   "veryfast",
             "-b:v",     "4M",      "-g",        "60",
             "-pix_fmt", "yuv420p", "-c:a",      "aac",
             "-ac",      "2",       "-shortest", media.inset.string()}) &&
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=400x400", "-frames:v", "1", "-vf",
                "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(lt(hypot(X-200,Y-200),190),255,0)'",
                media.picture.string()}) &&
        ffmpeg({"-f", "lavfi", "-i", "sine=frequency=660:sample_rate=44100:duration=" + seconds, "-ac", "2",
                "-c:a", "libmp3lame", "-b:a", "192k", media.music.string()});
    if (!made) return std::nullopt;
    return media;
}

WorksSlice sliceOf(EditSliceType type, std::int64_t durationMs, const fs::path& path) {
    WorksSlice slice;
    slice.type = type;
    slice.duration = durationMs;
    slice.path = QString::fromStdString(path.string());
    slice.uuid = QUuid::createUuid().toString(QUuid::WithBraces);
    return slice;
}

// The title's size as the text slice measures it (the item is drawn at the size the project names).
QSizeF titleSize() {
    const std::optional<TextSize> size = LocalTextPainter::measureSize(TextMeasureRequest{
        QString::fromUtf8(kTitle), QString::fromLatin1(kFontFamily), false, kFontPixels, kWidth});
    return size ? QSizeF(size->width, size->height) : QSizeF(800, 100);
}

std::string projectText(const Media& media) {
    const std::int64_t length = kSeconds * 1000;
    WorksDocument document;
    document.sceneSize = std::array<std::int64_t, 2>{kWidth, kHeight};
    WorksSlice main = sliceOf(EditSliceType::video, length, media.main);
    main.previewRect = QRectF(0, 0, kWidth, kHeight);
    WorksSlice inset = sliceOf(EditSliceType::video, length, media.inset);
    inset.previewRect = QRectF(kInsetX, kInsetY, 640, 360);
    inset.transparent = 204;  // opacity 0.8 of 255
    inset.mute = true;        // the inset shows pictures only; the sound is the main clip's and the music
    WorksSlice picture = sliceOf(EditSliceType::image, length, media.picture);
    picture.previewRect = QRectF(kPictureX, kPictureY, 400, 400);
    WorksSlice music = sliceOf(EditSliceType::music, length, media.music);
    music.volume = 64;
    WorksSlice title = sliceOf(EditSliceType::text, 5000, fs::path());
    title.path.clear();
    title.font = FontInfo{QString::fromLatin1(kFontFamily), kFontSize, false, false, false, false};
    title.color = 0xFFFFFFFF;
    title.content = QString::fromUtf8(kTitle);
    const QSizeF size = titleSize();
    title.previewRect = QRectF(0, 0, size.width(), size.height());
    document.tracks = {
        WorksTrack{EditTrackType::video, -1, {main}}, WorksTrack{EditTrackType::video, 0, {inset}},
        WorksTrack{EditTrackType::image, -1, {picture}}, WorksTrack{EditTrackType::music, -1, {music}},
        WorksTrack{EditTrackType::text, -1, {title}}};
    return printWorksXml(document);
}

// ffmpeg's side: the same layers in one filter graph, the same encoder settings.
std::vector<std::string> ffmpegExport(const Media& media, const fs::path& out) {
    const auto corner = [](int centre, int side, int sceneSide) {
        return std::to_string(sceneSide / 2 + centre - side / 2);
    };
    const std::string graph =
        "[1:v]scale=640:360,format=yuva420p,colorchannelmixer=aa=0.8[inset];"
        "[2:v]format=rgba[picture];"
        "[0:v][inset]overlay=x=" +
        corner(kInsetX, 640, kWidth) + ":y=" + corner(kInsetY, 360, kHeight) +
        "[a];"
        "[a][picture]overlay=x=" +
        corner(kPictureX, 400, kWidth) + ":y=" + corner(kPictureY, 400, kHeight) +
        "[b];"
        "[b]drawtext=fontfile=" +
        std::string(kFontFile) + ":text='" + kTitle + "':fontsize=" + std::to_string(kFontPixels) +
        ":fontcolor=white:x=(w-text_w)/2:y=(h-text_h)/2:enable='lt(t,5)',"
        "format=nv12[v];"
        "[3:a]volume=0.5[music];[0:a][music]amix=inputs=2:duration=first:normalize=0[s]";
    return bench_support::withHostEncode({"ffmpeg",
                                          "-y",
                                          "-v",
                                          "error",
                                          "-i",
                                          media.main.string(),
                                          "-i",
                                          media.inset.string(),
                                          "-loop",
                                          "1",
                                          "-framerate",
                                          std::to_string(kFps),
                                          "-i",
                                          media.picture.string(),
                                          "-i",
                                          media.music.string(),
                                          "-filter_complex",
                                          graph,
                                          "-map",
                                          "[v]",
                                          "-map",
                                          "[s]",
                                          "-t",
                                          std::to_string(kSeconds),
                                          "-r",
                                          std::to_string(kFps),
                                          "-ar",
                                          "44100",
                                          "-ac",
                                          "2",
                                          out.string()},
                                         kFps, kBitrateKbps, kKeyFrameSeconds);
}

// --- our side: one export in this process ---------------------------------------------------------------

host::HostOptions hostOptions(const fs::path& logs) {
    host::HostOptions options;
    options.log.directory = logs;
    options.log.systemLog = host::HostLogOptions::SystemLog::Off;
    const char* path = std::getenv("PATH");
    options.searchPath = path != nullptr ? path : "";
    options.videoEncodeThreadsPerFourCores = host::kEditorVideoEncodeThreadsPerFourCores;  // as the editor
    return options;
}

// CPU time (ms) of this process's threads whose name starts with prefix (Mesa names its rasterizer threads
// "llvmpipe-N"), from /proc; threads that have ended are not counted.
long long threadCpuMs(const std::string& prefix) {
    const long ticks = sysconf(_SC_CLK_TCK);
    long long total = 0;
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", error)) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm.rfind(prefix, 0) != 0) continue;
        std::string stat;
        std::getline(std::ifstream(task.path() / "stat"), stat);
        // The fields after the command's closing parenthesis: state is field 3, utime 14 and stime 15.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long long utime = 0, stime = 0;
        for (int index = 3; fields >> field && index <= 15; ++index) {
            if (index == 14) utime = std::atoll(field.c_str());
            if (index == 15) stime = std::atoll(field.c_str());
        }
        total += utime + stime;
    }
    return ticks > 0 ? total * 1000 / ticks : 0;
}

// The GUI thread's start-up as the editor makes it, the host services in-process, one export through the
// render manager; prints one "stats" line. Answers the exit status.
int exportOnce(const fs::path& project, const fs::path& out, std::int64_t durationMs, double speed) {
    host::applyProcessMemoryPolicy();  // as the editor's main sets it
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char name[] = "export_bench";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    markUiThread();
    LocalTextPainter painter;
    const TextRasterizer::Scope painterScope(painter);
    nimbic::NimbicCore::ensureInitialized();
    if (!nimbic::GsDevice::createGsDevice()) {
        std::fprintf(stderr, "no graphics device\n");
        return 1;
    }
    for (const QString& path : AssetBundle::list(QStringLiteral("assets/glsl/"))) {
        if (!path.endsWith(QStringLiteral(".p.glsl"))) continue;
        const QString program = path.section(QLatin1Char('/'), -1).chopped(7);
        nimbic::GsDevice::addShader(program.toStdString(),
                                    AssetBundle::read(AssetBundle::vertexShaderOf(program)).toStdString(),
                                    AssetBundle::read(path).toStdString());
    }
    std::ifstream file(project, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();

    const fs::path logs = out.parent_path() / "host-logs";
    fs::create_directories(logs);
    const std::shared_ptr<embedder::RunLoop> loop = embedder::RunLoop::create();
    std::optional<std::string> failure;
    const auto stats = std::make_shared<ExportStats>();
    const auto start = Clock::now();
    {
        embedder::Engine engine(loop);
        const std::shared_ptr<host::HostPlugin> plugin =
            host::HostPlugin::registerWith(engine.registrarFor(std::string(host::kHostChannelName)),
                                           engine.platformLoop(), hostOptions(logs));
        EmbededPlatform::install(engine.uiMessenger());
        ExportParam param;
        param.projectText = text.str();
        param.projectPath = QString::fromStdString(project.string());
        param.token = engine.uiMessenger().backgroundToken();
        param.outputPath = out.string();
        param.width = kWidth;
        param.height = kHeight;
        param.fps = kFps;
        param.bitRate = kBitrateKbps;
        param.keyFrameInterval = kKeyFrameSeconds;
        param.speed = speed;
        param.durationMs = durationMs;
        param.stats = stats;
        loop->post([&] {
            [](ExportParam p, std::optional<std::string>& failure,
               const std::shared_ptr<embedder::RunLoop>& loop) -> embedder::Task<void> {
                RenderManager& manager = RenderManager::instance();
                const bool ready = co_await manager.startOutput(std::move(p));
                while (ready && manager.isOutputRunning()) {
                    const bool slept = co_await embedder::sleepFor(std::chrono::milliseconds(5));
                    static_cast<void>(slept);
                }
                co_await manager.stopOutput();
                failure = manager.outputFailure();
                if (!ready && !failure) failure = "the export thread ended before it started";
                loop->quit();
            }(std::move(param), failure, loop)
                                                                      .detach();
        });
        loop->run();
        EmbededPlatform::uninstall();
    }
    const long long rasterCpuMs = threadCpuMs("llvmpipe");
    loop->shutdown();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (failure) {
        std::fprintf(stderr, "export failed: %s\n", failure->c_str());
        return 1;
    }
    const auto ms = [](const std::atomic<std::int64_t>& usec) { return usec.load() / 1000; };
    std::printf(
        "stats frames=%lld export_ms=%lld setup_ms=%lld read_ms=%lld compose_ms=%lld answer_ms=%lld "
        "audio_ms=%lld teardown_ms=%lld raster_cpu_ms=%lld\n",
        static_cast<long long>(stats->frames.load()), static_cast<long long>(seconds * 1000),
        static_cast<long long>(ms(stats->setUpUsec)), static_cast<long long>(ms(stats->readUsec)),
        static_cast<long long>(ms(stats->composeUsec)), static_cast<long long>(ms(stats->answerUsec)),
        static_cast<long long>(ms(stats->audioUsec)), static_cast<long long>(ms(stats->tearDownUsec)),
        rasterCpuMs);
    return 0;
}

// --- the run --------------------------------------------------------------------------------------------

std::map<std::string, double> statsOf(const std::string& output) {
    std::map<std::string, double> values;
    const std::size_t line = output.find("stats ");
    if (line == std::string::npos) return values;
    std::istringstream fields(output.substr(line + 6, output.find('\n', line) - line - 6));
    std::string field;
    while (fields >> field) {
        const std::size_t eq = field.find('=');
        if (eq != std::string::npos) values[field.substr(0, eq)] = std::atof(field.c_str() + eq + 1);
    }
    return values;
}

struct Series {
    std::vector<double> values;
    double median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        if (v.empty()) return 0;
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    double min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

std::string probe(const fs::path& file, const std::string& entries, const std::string& stream) {
    std::vector<std::string> argv{"ffprobe", "-v", "error", "-count_packets"};
    if (!stream.empty()) argv.insert(argv.end(), {"-select_streams", stream});
    argv.insert(argv.end(), {"-show_entries", entries, "-of", "csv=p=0", file.string()});
    std::string out = runChild(std::move(argv)).output;
    while (!out.empty() && (out.back() == '\n' || out.back() == ','))
        out.pop_back();
    return out;
}

// Keeps the first `cores` CPUs of this process's set (children inherit it), as `taskset -c` would.
bool limitToCores(int cores) {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    cpu_set_t kept;
    CPU_ZERO(&kept);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        CPU_SET(cpu, &kept);
        ++taken;
    }
    if (taken < cores) return false;
    return sched_setaffinity(0, sizeof kept, &kept) == 0;
}

std::string cpuList() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return "?";
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        if (!list.empty()) list += ',';
        list += std::to_string(cpu);
    }
    return list;
}

bool sameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::stringstream bx, by;
    bx << x.rdbuf();
    by << y.rdbuf();
    return x && y && bx.str() == by.str();
}

// ffmpeg's PSNR of `distorted` against `reference` over all frames: the "average" figure of its summary
// ("inf" for identical pictures); empty when it could not run. Its report goes to `log`.
std::string psnrAverage(const fs::path& distorted, const fs::path& reference, const fs::path& log) {
    const ChildResult r = runChild({"ffmpeg", "-hide_banner", "-nostats", "-i", distorted.string(), "-i",
                                    reference.string(), "-lavfi", "psnr", "-f", "null", "-"},
                                   log);
    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    const std::string report = text.str();
    const std::size_t at = report.rfind("average:");
    if (!r.ok || at == std::string::npos) return {};
    std::istringstream value(report.substr(at + 8));
    std::string figure;
    value >> figure;
    return figure;
}

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one;
    file >> one;
    return one;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && argc <= 6 && std::string(argv[1]) == "--export")
        return exportOnce(argv[2], argv[3], argc >= 5 ? std::atoll(argv[4]) : kSeconds * 1000,
                          argc == 6 ? std::atof(argv[5]) : 1.0);
    std::vector<std::string> words;
    int cores = 0;
    std::string against;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool valued = i + 1 < argc;
        if (arg == "--cores" && valued) {
            cores = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--seconds" && valued) {
            kSeconds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--against" && valued) {
            against = argv[++i];
        } else {
            words.push_back(arg);
        }
    }
    const int rounds = !words.empty() ? std::max(1, std::atoi(words[0].c_str())) : 5;
    const std::string sides = words.size() > 1 ? words[1] : "both";
    const bool keep = words.size() > 2;
    if (cores > 0 && !limitToCores(cores)) {
        std::fprintf(stderr, "cannot limit this process to %d CPUs\n", cores);
        return 1;
    }
    std::string pattern = (fs::temp_directory_path() / "app-export-bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path folder = pattern;
    std::printf("making %d s of media in %s...\n", kSeconds, folder.c_str());
    const std::optional<Media> media = makeMedia(folder);
    if (!media) {
        std::fprintf(stderr, "the ffmpeg program could not make the media\n");
        fs::remove_all(folder);
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    const QGuiApplication app(qtArgc, qtArgv);  // for the title's measure
    const fs::path project = folder / "reference.clw2";
    std::ofstream(project, std::ios::binary) << projectText(*media);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The child's own default is 20 s: the length goes with the command line.
    const std::string lengthMs = std::to_string(std::int64_t{kSeconds} * 1000);

    Series wall[2], cpu[2], peak[2];
    std::map<std::string, Series> ourStats;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            // Alternate which side goes first, so neither always meets a warmer machine.
            const bool ours = (k == 0) == (round % 2 == 0);
            if (sides != "both" && (sides == "ours") != ours) continue;
            const fs::path out = folder / (ours ? "ours.mp4" : "ffmpeg.mp4");
            const std::string load = loadAverage();
            // Each side's standard error goes to its own log, which a failure names.
            const fs::path log = folder / (ours ? "ours.log" : "ffmpeg.log");
            const ChildResult r =
                ours ? runChild({self, "--export", project.string(), out.string(), lengthMs}, log)
                     : runChild(ffmpegExport(*media, out), log);
            if (!r.ok) {
                std::fprintf(stderr, "%s export failed (see %s)\n%s", ours ? "our" : "the ffmpeg",
                             log.c_str(), r.output.c_str());
                return 1;  // the folder stays for a look
            }
            const int side = ours ? 0 : 1;
            wall[side].values.push_back(r.seconds);
            cpu[side].values.push_back(r.cpuSeconds);
            peak[side].values.push_back(static_cast<double>(r.peakKib) / 1024);
            std::printf("round %d  %-6s %6.2f s  cpu %6.1f s  peak %5.0f MiB  load %s", round + 1,
                        ours ? "ours" : "ffmpeg", r.seconds, r.cpuSeconds,
                        static_cast<double>(r.peakKib) / 1024, load.c_str());
            if (ours) {
                const std::map<std::string, double> s = statsOf(r.output);
                for (const auto& [key, value] : s)
                    ourStats[key].values.push_back(value);
                std::printf(
                    "  (read %.0f, compose %.0f, answer %.0f, audio %.0f ms; raster cpu %.1f s)",
                    s.count("read_ms") ? s.at("read_ms") : 0, s.count("compose_ms") ? s.at("compose_ms") : 0,
                    s.count("answer_ms") ? s.at("answer_ms") : 0, s.count("audio_ms") ? s.at("audio_ms") : 0,
                    s.count("raster_cpu_ms") ? s.at("raster_cpu_ms") / 1000 : 0);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    for (const char* name : {"ours.mp4", "ffmpeg.mp4"}) {
        const fs::path file = folder / name;
        if (!fs::exists(file)) continue;
        std::printf("%-10s video %s frames (packets), %s; audio %s; %s s, %.1f MB\n", name,
                    probe(file, "stream=nb_read_packets", "v:0").c_str(),
                    probe(file, "stream=codec_name,profile,level,width,height", "v:0").c_str(),
                    probe(file, "stream=codec_name,sample_rate,channels", "a:0").c_str(),
                    probe(file, "format=duration", "").c_str(),
                    static_cast<double>(fs::file_size(file)) / 1e6);
    }
    std::printf(
        "\n%d s of 1920x1080 at 30 fps, H.264 8 Mb/s + AAC 128 kb/s, %d rounds on CPUs %s: median [min - "
        "max]\n",
        kSeconds, rounds, cpuList().c_str());
    const char* names[2] = {"ours", "ffmpeg"};
    for (int side = 0; side < 2; ++side) {
        if (wall[side].values.empty()) continue;
        std::printf(
            "  %-6s wall %6.2f s [%.2f - %.2f]  cpu %6.1f s [%.1f - %.1f]  peak RSS %5.0f MiB [%.0f - "
            "%.0f]\n",
            names[side], wall[side].median(), wall[side].min(), wall[side].max(), cpu[side].median(),
            cpu[side].min(), cpu[side].max(), peak[side].median(), peak[side].min(), peak[side].max());
    }
    if (!ourStats.empty()) {
        std::printf("  ours, inside the export (ms, median):");
        for (const char* key : {"export_ms", "setup_ms", "read_ms", "compose_ms", "answer_ms", "audio_ms",
                                "teardown_ms", "raster_cpu_ms"})
            if (ourStats.count(key)) std::printf(" %s %.0f", key, ourStats[key].median());
        std::printf("\n");
    }
    if (!wall[0].values.empty() && !wall[1].values.empty()) {
        // Targets: beside ffmpeg's single graph on the whole machine, and with both sides on a few CPUs.
        const bool few = cores > 0;
        const double wallTarget = 1.2, memoryTarget = few ? 1.1 : 1.0, cpuTarget = 1.3;
        const double time = wall[0].median() / wall[1].median();
        const double work = cpu[0].median() / cpu[1].median();
        const double memory = peak[0].median() / peak[1].median();
        const auto verdict = [](double ratio, double target) { return ratio <= target ? "met" : "MISSED"; };
        std::printf("  wall ratio %.2f (target <= %.1f): %s;  ", time, wallTarget, verdict(time, wallTarget));
        if (few) {
            std::printf("cpu ratio %.2f;  ", work);
        } else {
            std::printf("cpu ratio %.2f (target <= %.1f): %s;  ", work, cpuTarget, verdict(work, cpuTarget));
        }
        std::printf("peak RSS ratio %.2f (target <= %.1f): %s\n", memory, memoryTarget,
                    verdict(memory, memoryTarget));
    }
    if (!against.empty() && fs::exists(folder / "ours.mp4")) {
        // The same project through the other build: the pictures must stay what they were.
        const fs::path other = folder / "against.mp4";
        const ChildResult r = runChild({against, "--export", project.string(), other.string(), lengthMs},
                                       folder / "against.log");
        if (!r.ok) {
            std::printf("  against %s: its export failed (see %s)\n", against.c_str(),
                        (folder / "against.log").c_str());
        } else if (sameBytes(folder / "ours.mp4", other)) {
            std::printf("  against %s: the same file, byte for byte (PSNR inf)\n", against.c_str());
        } else {
            const std::string psnr = psnrAverage(folder / "ours.mp4", other, folder / "psnr.log");
            const double value = psnr == "inf" ? 1e9 : std::atof(psnr.c_str());
            std::printf("  against %s: PSNR %s dB (target >= 50): %s\n", against.c_str(),
                        psnr.empty() ? "?" : psnr.c_str(), !psnr.empty() && value >= 50 ? "met" : "MISSED");
        }
    }
    if (keep)
        std::printf("kept %s\n", folder.c_str());
    else
        fs::remove_all(folder);
    return 0;
}
