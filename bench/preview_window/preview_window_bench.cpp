// The preview as a viewer sees it, watched from outside the program. The real editor runs on a private Xvfb
// (the xcb platform, software GL) with a private PulseAudio server (a null sink, kept to a short buffer by a
// listener of its monitor, as a sound card's is) and opens projects of 1080p clips (30 fps, a key frame every
// 2 s, made by the ffmpeg program). The bench reads the preview region's pixels every 2 ms over xcb and
// notes every change:
//   - four layers (a full-frame clip and three insets): Space, 8 s of play, Space: the pictures per second
//     from the first new picture to the stop (target: 27 or more), the wait for the first one, the longest
//     gap and the editor's CPU; ten clicks spread over the ruler while stopped: the time from the click to
//     its picture (median; target: 150 ms or less); a held Right key for 2 s: how many pictures it showed;
//   - one 1080p clip: the same ten ruler clicks.
// A click's time is mostly decoding from the key frame before it, which the machine's other work slows:
// the load is printed beside the figures.
//
//   preview_window_bench [--program FILE] [--keep] [--play-seconds N]   (from build/bin, beside cutloom)
// --keep keeps the work folder with screenshots of the opened project and of it playing.
// Exit status 0 after a run, 1 when a step failed, 77 when a tool is missing (Xvfb, xdotool, pulseaudio,
// parec, ffmpeg).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QRectF>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/private_x_server.h"
#include "works/works_xml.h"

namespace {

using namespace cutloom;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
namespace fs = std::filesystem;
using host_test::ChildProcess;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kClipSeconds = 12;

// The main window's layout at its start size (1280 x 760), window coordinates: the preview canvas under the
// 38 px menu strip at the right (without its player bar), and the ruler at the top of the track area under
// the 52 px edit toolbar.
struct Rect {
    int x, y, w, h;
};
constexpr Rect kPreview{706, 38, 574, 410};
constexpr int kRulerY = 552;
// The project's 12 s span these columns of the ruler at the start zoom.
constexpr int kRulerFirstX = 132, kRulerLastX = 428;

double msSince(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// --- child processes ------------------------------------------------------------------------------------

// Runs argv to its end (no shell) with this process's environment; true on exit status 0.
bool run(std::vector<std::string> argv, milliseconds limit = std::chrono::seconds(120)) {
    ChildProcess::Options options;
    options.quiet = true;
    ChildProcess child(std::move(argv), options);
    const std::optional<int> status = child.waitForExit(limit);
    return status && *status == 0;
}

// --- the project ----------------------------------------------------------------------------------------

// Four clips with detail and motion in every frame (so every frame is a new picture), key frames 2 s apart.
std::optional<std::vector<fs::path>> makeClips(const fs::path& folder) {
    std::vector<fs::path> clips;
    std::vector<std::unique_ptr<ChildProcess>> making;
    ChildProcess::Options quiet;
    quiet.quiet = true;
    const std::string seconds = std::to_string(kClipSeconds);
    for (int i = 0; i < 4; ++i) {
        clips.push_back(folder / ("layer" + std::to_string(i) + ".mp4"));
        making.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{
                "ffmpeg",
                "-y",
                "-v",
                "error",
                "-nostdin",
                "-f",
                "lavfi",
                "-i",
                "testsrc2=size=1920x1080:rate=30:duration=" + seconds,
                "-f",
                "lavfi",
                "-i",
                "sine=frequency=" + std::to_string(330 + 110 * i) + ":sample_rate=44100:duration=" + seconds,
                "-vf",
                "hue=h=" + std::to_string(90 * i),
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
                "-shortest",
                clips.back().string()},
            quiet));
    }
    bool made = true;
    for (const auto& child : making) {
        const std::optional<int> status = child->waitForExit(std::chrono::minutes(3));
        made = made && status && *status == 0;
    }
    if (!made) return std::nullopt;
    return clips;
}

// The project: the first clip fills the canvas, the other three are insets over it; only the first sounds.
bool writeProject(const std::vector<fs::path>& clips, const fs::path& file) {
    WorksDocument document;
    document.sceneSize = std::array<std::int64_t, 2>{kWidth, kHeight};
    const QRectF rects[] = {QRectF(0, 0, kWidth, kHeight), QRectF(-480, -270, 960, 540),
                            QRectF(480, -270, 960, 540), QRectF(0, 270, 960, 540)};
    for (std::size_t i = 0; i < clips.size(); ++i) {
        WorksSlice slice;
        slice.type = EditSliceType::video;
        slice.duration = kClipSeconds * 1000;
        slice.path = QString::fromStdString(clips[i].string());
        slice.uuid = QUuid::createUuid().toString(QUuid::WithBraces);
        slice.previewRect = rects[i];
        slice.mute = i > 0;
        document.tracks.push_back(
            WorksTrack{EditTrackType::video, static_cast<std::int64_t>(i) - 1, {slice}});
    }
    std::ofstream out(file, std::ios::binary);
    out << printWorksXml(document);
    return static_cast<bool>(out);
}

// --- the window, from outside -----------------------------------------------------------------------------

class Screen {
  public:
    explicit Screen(const std::string& display) {
        int screen = 0;
        connection_ = xcb_connect(display.c_str(), &screen);
        if (xcb_connection_has_error(connection_)) return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screen; ++i)
            xcb_screen_next(&it);
        root_ = it.data->root;
    }
    ~Screen() { xcb_disconnect(connection_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool ok() const { return root_ != 0; }

    // The mapped top-level window whose class names the program and whose size is at least 1000 px wide.
    xcb_window_t findProgramWindow() {
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (tree == nullptr) return 0;
        xcb_window_t found = 0;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && found == 0; ++i) {
            auto* attributes = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
            const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable) continue;
            auto* property = xcb_get_property_reply(
                connection_,
                xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                nullptr);
            if (property == nullptr) continue;
            const std::string windowClass(static_cast<const char*>(xcb_get_property_value(property)),
                                          static_cast<std::size_t>(xcb_get_property_value_length(property)));
            std::free(property);
            if (windowClass.find("cutloom") == std::string::npos) continue;
            auto* geometry =
                xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]), nullptr);
            if (geometry != nullptr && geometry->width >= 1000) found = children[i];
            std::free(geometry);
        }
        std::free(tree);
        return found;
    }

    // The process that owns the window (_NET_WM_PID), 0 when it does not say.
    pid_t processOf(xcb_window_t window) {
        const char name[] = "_NET_WM_PID";
        auto* atom = xcb_intern_atom_reply(connection_,
                                           xcb_intern_atom(connection_, 1, sizeof name - 1, name), nullptr);
        if (atom == nullptr) return 0;
        auto* property = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        std::free(atom);
        pid_t pid = 0;
        if (property != nullptr && xcb_get_property_value_length(property) == 4)
            pid = static_cast<pid_t>(*static_cast<const std::uint32_t*>(xcb_get_property_value(property)));
        std::free(property);
        return pid;
    }

    // The rectangle's pixels (BGRX), empty when the server refused.
    std::vector<std::uint8_t> pixels(xcb_window_t window, const Rect& rect) {
        auto* reply = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(rect.x),
                          static_cast<std::int16_t>(rect.y), static_cast<std::uint16_t>(rect.w),
                          static_cast<std::uint16_t>(rect.h), ~0u),
            nullptr);
        if (reply == nullptr) return {};
        const std::uint8_t* data = xcb_get_image_data(reply);
        std::vector<std::uint8_t> bytes(data, data + xcb_get_image_data_length(reply));
        std::free(reply);
        return bytes;
    }

    // The share of the rectangle's pixels with a clear colour (the layers' test patterns, not the grey
    // background, the black canvas or the loading notice).
    double colourful(xcb_window_t window, const Rect& rect) {
        const std::vector<std::uint8_t> bytes = pixels(window, rect);
        std::size_t coloured = 0;
        for (std::size_t at = 0; at + 3 < bytes.size(); at += 4) {
            const auto [low, high] = std::minmax({bytes[at], bytes[at + 1], bytes[at + 2]});
            if (high - low > 60) ++coloured;
        }
        return bytes.empty() ? 0 : static_cast<double>(coloured) * 4 / static_cast<double>(bytes.size());
    }

    std::uint64_t fingerprint(xcb_window_t window, const Rect& rect) {
        const std::vector<std::uint8_t> bytes = pixels(window, rect);
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

  private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

// The moments the preview region changed, sampled every 2 ms.
struct Watch {
    Clock::time_point from;
    std::vector<Clock::time_point> changes;
};

// Samples until `until` says stop (asked after every sample with the time and the changes so far).
// Samples from now until `until` says stop (asked after every sample with the time and the changes so far).
// With `action` (xdotool's arguments), the first sample is taken, then xdotool starts while the sampling goes
// on, so a picture that changes before xdotool has ended is seen too; `from` is xdotool's start.
Watch watch(Screen& screen, xcb_window_t window,
            const std::function<bool(Clock::time_point now, const Watch& seen)>& until,
            std::vector<std::string> action = {}) {
    std::uint64_t last = screen.fingerprint(window, kPreview);
    Watch seen;
    seen.from = Clock::now();
    std::unique_ptr<ChildProcess> acting;
    if (!action.empty()) {
        action.insert(action.begin(), "xdotool");
        ChildProcess::Options quiet;
        quiet.quiet = true;
        acting = std::make_unique<ChildProcess>(std::move(action), quiet);
    }
    Clock::time_point next = seen.from;
    for (;;) {
        next += milliseconds(2);
        std::this_thread::sleep_until(next);
        const std::uint64_t now = screen.fingerprint(window, kPreview);
        const Clock::time_point at = Clock::now();
        if (now != last) seen.changes.push_back(at);
        last = now;
        if (until(at, seen)) break;
        if (next < at) next = at;  // a slow sample does not make the next ones burst
    }
    if (acting) acting->waitForExit(std::chrono::seconds(10));
    return seen;
}

bool xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    return run(std::move(arguments), std::chrono::seconds(10));
}

// The process's CPU time (s), user and system, from /proc.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int index = 3; fields >> field && index <= 15; ++index) {
        if (index == 14) utime = std::atoll(field.c_str());
        if (index == 15) stime = std::atoll(field.c_str());
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one + " (1 min), " + five + " (5 min) on " + std::to_string(std::thread::hardware_concurrency()) +
           " cores";
}

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The editor started on a project and showing it: its process and main window.
struct Editor {
    std::unique_ptr<ChildProcess> process;
    xcb_window_t window = 0;
};

std::optional<Editor> openEditor(const fs::path& program, const fs::path& project,
                                 const ChildProcess::Options& environment, Screen& screen) {
    Editor editor;
    editor.process = std::make_unique<ChildProcess>(
        std::vector<std::string>{program.string(), project.string()}, environment);
    const auto windowDeadline = Clock::now() + std::chrono::seconds(60);
    while ((editor.window = screen.findProgramWindow()) == 0 && Clock::now() < windowDeadline)
        std::this_thread::sleep_for(milliseconds(100));
    if (editor.window == 0) {
        std::printf("no editor window within 60 s\n");
        return std::nullopt;
    }
    // The project is open once the preview shows its layers.
    const auto openDeadline = Clock::now() + std::chrono::seconds(60);
    while (screen.colourful(editor.window, kPreview) < 0.2 && Clock::now() < openDeadline)
        std::this_thread::sleep_for(milliseconds(100));
    if (screen.colourful(editor.window, kPreview) < 0.2) {
        std::printf("the preview never showed %s\n", project.c_str());
        return std::nullopt;
    }
    // The editor plays a clip's sound from the WAV copy it extracts after opening; give it that time.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return editor;
}

// Ten clicks on the ruler while stopped, spread over the project, each far from the one before (0.55,
// 0.15, 0.85, ... of its length): per click the time to the first new picture and to the last one (the
// picture settled: a layer whose read answered first may show before the others). Answers the median time
// to the settled picture, -1 when no click showed one.
double rulerClicks(Screen& screen, xcb_window_t window) {
    const std::string windowId = std::to_string(window);
    std::vector<double> firsts, settled;
    for (const double share : {0.55, 0.15, 0.85, 0.35, 0.95, 0.25, 0.65, 0.05, 0.75, 0.45}) {
        const int x = kRulerFirstX + static_cast<int>(share * (kRulerLastX - kRulerFirstX));
        const Watch shown = watch(
            screen, window,
            [&](Clock::time_point now, const Watch& seen) {
                const bool quiet = !seen.changes.empty() && now - seen.changes.back() > milliseconds(700);
                return quiet || now - seen.from > std::chrono::seconds(3);
            },
            {"mousemove", "--window", windowId, std::to_string(x), std::to_string(kRulerY), "click", "1"});
        const Clock::time_point click = shown.from;
        if (shown.changes.empty()) {
            std::printf("    click at x %d: no new picture within 3 s\n", x);
            continue;
        }
        firsts.push_back(msSince(click, shown.changes.front()));
        settled.push_back(msSince(click, shown.changes.back()));
        std::printf("    click at x %d (%.1f s): first picture %.0f ms, settled %.0f ms\n", x,
                    share * kClipSeconds, firsts.back(), settled.back());
    }
    std::printf(
        "  ruler click: median %.0f ms to the settled picture (target: 150 or less), %.0f ms to the "
        "first new picture (%zu clicks)\n",
        median(settled), median(firsts), firsts.size());
    return settled.empty() ? -1 : median(settled);
}

struct Options {
    fs::path program;
    bool keep = false;
    int playSeconds = 8;
};

int runBench(const Options& options) {
    for (const char* tool : {"Xvfb", "xdotool", "pulseaudio", "pactl", "parec", "ffmpeg"}) {
        if (host_test::findProgram(tool).empty()) {
            std::printf("preview_window_bench: SKIPPED: %s is missing (scripts/install-deps.sh)\n", tool);
            return 77;
        }
    }
    char pattern[] = "/tmp/cutloom-preview-bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path work(pattern);
    const auto cleanup = std::shared_ptr<void>(nullptr, [&](void*) {
        if (options.keep)
            std::printf("work folder kept: %s\n", work.c_str());
        else
            fs::remove_all(work);
    });
    const fs::path home = work / "home";
    const fs::path runtime = work / "run";
    for (const fs::path& folder : {home / "Documents", home / ".config", runtime})
        fs::create_directories(folder);
    chmod(runtime.c_str(), 0700);

    std::printf("making the media (four 1080p clips of %d s)...\n", kClipSeconds);
    std::fflush(stdout);
    const std::optional<std::vector<fs::path>> clips = makeClips(work);
    if (!clips) {
        std::printf("ffmpeg could not make the clips\n");
        return 1;
    }
    const fs::path project = home / "Documents" / "layers.clw2";
    const fs::path singleProject = home / "Documents" / "single.clw2";
    if (!writeProject(*clips, project) || !writeProject({clips->front()}, singleProject)) return 1;

    host_test::PrivateXServer x;
    if (!x.start("1600x1000x24")) {
        std::printf("Xvfb did not start\n");
        return 1;
    }
    ChildProcess::Options quiet;
    quiet.quiet = true;
    quiet.setEnvironment = {{"XDG_RUNTIME_DIR", runtime.string()}, {"HOME", home.string()}};
    quiet.unsetEnvironment = {"PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS"};
    ChildProcess pulse({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
                        "--load=module-null-sink sink_name=bench_sink", "--load=module-native-protocol-unix"},
                       quiet);
    const std::string pulseAddress = "unix:" + (runtime / "pulse" / "native").string();
    const auto pulseDeadline = Clock::now() + std::chrono::seconds(10);
    while (!run({"pactl", "--server=" + pulseAddress, "info"}, std::chrono::seconds(5)) &&
           Clock::now() < pulseDeadline)
        std::this_thread::sleep_for(milliseconds(100));
    // A listener of the sink's monitor asking for 20 ms blocks, so the null sink keeps a short buffer as a
    // sound card does (alone, it renders seconds ahead and a new stream is heard only after that).
    ChildProcess listener({"parec", "--server=" + pulseAddress, "-d", "bench_sink.monitor", "--raw",
                           "--latency-msec=20", "/dev/null"},
                          quiet);

    ChildProcess::Options editor;
    editor.quiet = true;
    editor.setEnvironment = {{"DISPLAY", x.display()},
                             {"HOME", home.string()},
                             {"XDG_RUNTIME_DIR", runtime.string()},
                             {"XDG_CONFIG_HOME", (home / ".config").string()},
                             {"XDG_DATA_HOME", (home / ".local/share").string()},
                             {"XDG_STATE_HOME", (home / ".local/state").string()},
                             {"XDG_CACHE_HOME", (home / ".cache").string()},
                             {"PULSE_SERVER", pulseAddress},
                             {"QT_QPA_PLATFORM", "xcb"},
                             {"LIBGL_ALWAYS_SOFTWARE", "1"}};
    editor.unsetEnvironment = {"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "EGL_PLATFORM",
                               "SESSION_MANAGER"};
    setenv("DISPLAY", x.display().c_str(), 1);
    Screen screen(x.display());
    if (!screen.ok()) return 1;

    // --- the four layers: playback, ruler clicks, a held key ---
    std::optional<Editor> layers = openEditor(options.program, project, editor, screen);
    if (!layers) return 1;
    if (options.keep)
        run({"import", "-display", x.display(), "-window", "root", (work / "opened.png").string()});
    std::printf("four 1080p layers; machine load before playing: %s\n", loadAverage().c_str());
    const std::string windowId = std::to_string(layers->window);
    xdotool({"windowfocus", "--sync", windowId});
    const pid_t pid = screen.processOf(layers->window);
    const double cpuBefore = cpuSeconds(pid);
    const Watch played = watch(screen, layers->window,
                               [&](Clock::time_point now, const Watch& seen) {
                                   return now - seen.from > std::chrono::seconds(options.playSeconds);
                               },
                               {"key", "space"});
    const Clock::time_point space = played.from;
    // Still playing: the whole screen as the viewer sees it, taken after the watch so it costs no picture.
    if (options.keep)
        run({"import", "-display", x.display(), "-window", "root", (work / "playing.png").string()});
    xdotool({"key", "space"});
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double fps = 0, firstMs = -1, longestGapMs = 0;
    if (played.changes.size() >= 2) {
        firstMs = msSince(space, played.changes.front());
        fps = static_cast<double>(played.changes.size() - 1) /
              (msSince(played.changes.front(), played.changes.back()) / 1000);
        for (std::size_t i = 1; i < played.changes.size(); ++i)
            longestGapMs = std::max(longestGapMs, msSince(played.changes[i - 1], played.changes[i]));
    }
    const double cores = (cpuSeconds(pid) - cpuBefore) / (msSince(space, Clock::now()) / 1000);
    std::printf(
        "  playback: %.1f pictures/s (target: 27 or more) over %zu pictures; the first %.0f ms after "
        "Space; longest gap %.0f ms; the editor used %.2f cores\n",
        fps, played.changes.size(), firstMs, longestGapMs, cores);
    const double layersClick = rulerClicks(screen, layers->window);
    xdotool({"windowfocus", "--sync", windowId});
    const Watch held = watch(
        screen, layers->window,
        [&](Clock::time_point now, const Watch& seen) { return now - seen.from > std::chrono::seconds(2); },
        {"keydown", "Right"});
    xdotool({"keyup", "Right"});
    std::printf("  Right held 2 s: %zu pictures (the key repeats about 25 times a second after 0.6 s)\n",
                held.changes.size());
    layers->process->stop();

    // --- one 1080p clip: ruler clicks ---
    std::optional<Editor> single = openEditor(options.program, singleProject, editor, screen);
    if (!single) return 1;
    std::printf("one 1080p clip; machine load: %s\n", loadAverage().c_str());
    const double singleClick = rulerClicks(screen, single->window);
    single->process->stop();
    std::printf("machine load after: %s\n", loadAverage().c_str());
    return played.changes.empty() || layersClick < 0 || singleClick < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    options.program = fs::path(argv[0]).parent_path() / "cutloom";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--keep") {
            options.keep = true;
        } else if (argument == "--program" && i + 1 < argc) {
            options.program = argv[++i];
        } else if (argument == "--play-seconds" && i + 1 < argc) {
            options.playSeconds = std::max(2, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr,
                         "usage: preview_window_bench [--program FILE] [--keep] [--play-seconds N]\n");
            return 2;
        }
    }
    return runBench(options);
}
