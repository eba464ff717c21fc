// The export end to end: a project built on the GUI thread (the test thread) is written to text, and the
// render manager's export thread rebuilds it, renders it on Mesa through the real media core and drives the
// real host encoders and writer in-process. The files are judged by ffprobe and by the ffmpeg program's own
// decoding: size, frame count, codecs, duration, which source frame each output frame shows, sound levels.
// A cancelled export leaves a valid shorter file; a failing one leaves no file and reports its reason.
#include <sys/mount.h>

#include <cmath>
#include <filesystem>
#include <mutex>

#include "drawable/edit_text_slice.h"
#include "export_test_support.h"
#include "render/export_timing.h"
#include "render/render_manager.h"

namespace {

using namespace exporttest;
using cutloom::ExportParam;
using cutloom::OutputProgress;
using cutloom::RenderManager;
namespace timing = cutloom::export_timing;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

constexpr int kClipFrames = 60;  // 2 s at 30 fps

// Frame n of the clip has the flat luma 60 + (n x 47 mod 130): neighbours differ by at least 47.
int clipLuma(int n) {
    return 60 + (n * 47) % 130;
}

struct ExportOutcome {
    bool ready = false;
    std::optional<std::string> failure;
    bool cancelled = false;
    OutputProgress last;
};

// The shared export fixture, each export run through the GUI thread's render manager as the export command
// does.
class ExportRun : public ExportTest {
  protected:
    // Runs one export through the GUI thread's render manager; stopAfterFirstRecord sends "exit" as soon as
    // the first record arrived.
    ExportOutcome runManaged(ExportParam p, bool stopAfterFirstRecord = false) {
        ExportOutcome outcome;
        awaitVoid([&]() -> embedder::Task<void> {
            RenderManager& manager = RenderManager::instance();
            outcome.ready = co_await manager.startOutput(std::move(p));
            EXPECT_FALSE(manager.outputProgress().running) << "a placeholder until the first record";
            while (manager.isOutputRunning()) {
                if (stopAfterFirstRecord && manager.outputProgress().running) break;
                const bool slept = co_await embedder::sleepFor(std::chrono::milliseconds(2));
                static_cast<void>(slept);
            }
            embedder::Task<void> stopping = manager.stopOutput();
            EXPECT_FALSE(manager.isOutputRunning()) << "false from the moment the stop starts";
            // A cancelled export is still tearing down: busy until its thread has ended.
            if (stopAfterFirstRecord) {
                EXPECT_TRUE(manager.isOutputBusy());
            }
            co_await std::move(stopping);
            EXPECT_FALSE(manager.isOutputBusy());
            outcome.failure = manager.outputFailure();
            outcome.cancelled = manager.outputCancelled();
            outcome.last = manager.outputProgress();
        });
        return outcome;
    }

    // The centre luma of every frame of a file, as the ffmpeg program decodes it.
    static std::vector<int> centreLumas(const std::string& path, int width, int height) {
        const std::optional<std::string> gray = clients_test::runProgram(
            {"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "gray", "-"});
        std::vector<int> lumas;
        if (!gray) return lumas;
        const std::size_t frame = static_cast<std::size_t>(width) * height;
        for (std::size_t at = 0; at + frame <= gray->size(); at += frame)
            lumas.push_back(static_cast<std::uint8_t>((*gray)[at + (height / 2) * width + width / 2]));
        return lumas;
    }
    // Root mean square of the left channel over [fromMs, toMs) of a file's sound, decoded to 16-bit stereo.
    static double rms(const std::string& path, int fromMs, int toMs) {
        return rmsOf(soundOf(path), fromMs, toMs);
    }
    static std::optional<std::string> soundOf(const std::string& path) {
        return clients_test::runProgram(
            {"ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-ac", "2", "-ar", "44100", "-"});
    }
    static double rmsOf(const std::optional<std::string>& pcm, int fromMs, int toMs) {
        if (!pcm) return -1;
        double sum = 0;
        int count = 0;
        for (std::size_t frame = fromMs * 441 / 10; frame < static_cast<std::size_t>(toMs) * 441 / 10;
             ++frame) {
            if (frame * 4 + 1 >= pcm->size()) break;
            const auto sample =
                static_cast<std::int16_t>(static_cast<std::uint8_t>((*pcm)[frame * 4]) |
                                          (static_cast<std::uint8_t>((*pcm)[frame * 4 + 1]) << 8));
            sum += static_cast<double>(sample) * sample;
            ++count;
        }
        return count ? std::sqrt(sum / count) : 0;
    }

    // Exports one second at 30 fps with every picture answered 20 ms late; checks that no call reached the
    // host between a picture and its answer, and that output frame n shows clip frame sourceFrame(n).
    void lateAnswers(const std::function<int(int)>& sourceFrame) {
        // Shared with the handler, which stays installed until the fixture's host goes.
        struct Arrivals {
            std::mutex mutex;
            std::vector<std::string> methods;  // guarded by mutex: written on the platform thread
            void note(std::string method) {
                const std::lock_guard lock(mutex);
                methods.push_back(std::move(method));
            }
        };
        const auto arrivals = std::make_shared<Arrivals>();
        const std::shared_ptr<embedder::EventLoop> platform = host().engine().platformLoop();
        host::HostPlugin* const plugin = &host().plugin();
        embedder::MethodChannel(host().engine().platformMessenger(), std::string(host::kHostChannelName))
            .setMethodCallHandler([arrivals, platform, plugin](const embedder::MethodCall& call,
                                                               embedder::MethodResult result) {
                arrivals->note(call.method);
                if (call.method != "videoEncoderSendNV12Frame") {
                    plugin->methods().dispatch(call, std::move(result));
                    return;
                }
                const auto held = std::make_shared<embedder::MethodResult>(std::move(result));
                platform->postDelayed(std::chrono::milliseconds(20), [arrivals, plugin, call, held] {
                    arrivals->note("answered");
                    plugin->methods().dispatch(call, *held);
                });
            });
        const ExportOutcome outcome = runManaged(param("late.mp4"));
        host().tapCalls();  // the host's own dispatcher again
        ASSERT_FALSE(outcome.failure) << *outcome.failure;
        {
            const std::lock_guard lock(arrivals->mutex);
            const std::vector<std::string>& methods = arrivals->methods;
            int pictures = 0;
            for (std::size_t i = 0; i < methods.size(); ++i) {
                if (methods[i] != "videoEncoderSendNV12Frame") continue;
                ++pictures;
                ASSERT_LT(i + 1, methods.size());
                EXPECT_EQ(methods[i + 1], "answered") << "call " << i;
            }
            EXPECT_EQ(pictures, 30);
        }
        const std::vector<int> lumas = centreLumas((folder_.path() / "late.mp4").string(), 64, 48);
        ASSERT_EQ(lumas.size(), 30u);
        for (int n = 0; n < 30; ++n)
            EXPECT_NEAR(lumas[n], clipLuma(sourceFrame(n)), 12) << "output frame " << n;
    }
};

// Each row exports the same 2 s project; sizes are floored to a multiple of 4 by an even number.
TEST_F(ExportRun, FilesHaveTheSizeFramesCodecsAndDurationAsked) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    addClip(0, 2000);
    struct Row {
        const char* name;
        int width, height, fps;
        double speed;
        int frames;          // video frames in the file, 0 for audio only
        double seconds;      // the file's duration
        std::int64_t total;  // the final record's pts = total
    };
    const Row rows[] = {
        {"plain.mp4", 67, 49, 30, 1.0, 60, 2.0, 2000000},
        {"fast.mov", 64, 48, 30, 2.0, 30, 1.0, 1000000},
        {"slow.mp4", 64, 48, 25, 0.5, 100, 4.0, 4000000},
        {"sound.m4a", 64, 48, 30, 1.0, 0, 2.0, 2000000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExportParam p = param(row.name, row.fps, row.speed);
        p.width = row.width;
        p.height = row.height;
        const ExportOutcome outcome = runManaged(std::move(p));
        ASSERT_TRUE(outcome.ready);
        ASSERT_FALSE(outcome.failure) << *outcome.failure;
        EXPECT_EQ(outcome.last, (OutputProgress{row.total, row.total, row.fps, true}));
        const std::string path = (folder_.path() / row.name).string();
        ASSERT_TRUE(std::filesystem::exists(path));
        const std::string streams = clients_test::ffprobe(path, "format=nb_streams")["nb_streams"];
        EXPECT_EQ(streams, row.frames ? "2" : "1");
        std::map<std::string, std::string> audio =
            clients_test::ffprobe(path, "stream=codec_name,sample_rate,channels", {"-select_streams", "a:0"});
        EXPECT_EQ(audio["codec_name"], "aac");
        EXPECT_EQ(audio["sample_rate"], "44100");
        EXPECT_EQ(audio["channels"], "2");
        if (row.frames) {
            std::map<std::string, std::string> video =
                clients_test::ffprobe(path, "stream=codec_name,width,height", {"-select_streams", "v:0"});
            EXPECT_EQ(video["codec_name"], "h264");
            EXPECT_EQ(video["width"], "64");
            EXPECT_EQ(video["height"], "48");
            EXPECT_EQ(framesOf(path), row.frames);
        }
        EXPECT_NEAR(durationOf(path), row.seconds, 0.1);
    }
}

// At 30 fps and speed 1 every source frame is shown exactly once, in order.
TEST_F(ExportRun, ASourceOfOneColourPerFrameShowsEachFrameOnce) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    addClip(0, 2000);
    const ExportOutcome outcome = runManaged(param("each.mp4"));
    ASSERT_FALSE(outcome.failure) << *outcome.failure;
    const std::vector<int> lumas = centreLumas((folder_.path() / "each.mp4").string(), 64, 48);
    ASSERT_EQ(lumas.size(), static_cast<std::size_t>(kClipFrames));
    for (int n = 0; n < kClipFrames; ++n) {
        int nearest = 0;
        for (int m = 1; m < kClipFrames; ++m)
            if (std::abs(clipLuma(m) - lumas[n]) < std::abs(clipLuma(nearest) - lumas[n])) nearest = m;
        EXPECT_NEAR(lumas[n], clipLuma(n), 12)
            << "output frame " << n << " looks like source frame " << nearest;
    }
}

// The host answers each picture 20 ms late (it copies the planes only then): the loop's next step waits for
// that answer, so no call reaches the host between a picture and its answer, and every picture still shows
// its own source frame (the planes were not overwritten before the copy).
TEST_F(ExportRun, ALateFrameAnswerHoldsTheNextFrameStep) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    addClip(0, 1000);
    lateAnswers([](int n) { return n; });
}

// Reads of the next frame go out ahead of a picture only while no slice starts or ends: a slice that starts
// halfway opens its video and audio decoders, and sends the reads after those opens, outside every picture's
// wait.
TEST_F(ExportRun, ASliceStartingHalfwayOpensItsDecodersOutsideAPicturesWait) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    addClip(0, 500);
    addClip(500, 500);
    lateAnswers([](int n) { return n < 15 ? n : n - 15; });
    // The tone runs on through every 20 ms block, those read ahead and those read in their frame alike.
    const std::optional<std::string> sound = soundOf((folder_.path() / "late.mp4").string());
    for (int ms = 0; ms < 980; ms += 20)
        EXPECT_GT(rmsOf(sound, ms, ms + 20), 1000) << "the block at " << ms << " ms";
}

// Three windows of the same tone: full volume, volume 64 (half the amplitude, about -6 dB), muted.
TEST_F(ExportRun, MutedWindowsAreSilentAndVolume64IsHalfTheAmplitude) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    addClip(0, 1000);
    addClip(1000, 1000, 64);
    addClip(2000, 1000, 128, true);
    const ExportOutcome outcome = runManaged(param("levels.m4a"));
    ASSERT_FALSE(outcome.failure) << *outcome.failure;
    const std::string path = (folder_.path() / "levels.m4a").string();
    const double full = rms(path, 200, 800);
    const double half = rms(path, 1200, 1800);
    const double muted = rms(path, 2200, 2800);
    ASSERT_GT(full, 1000);
    EXPECT_NEAR(half / full, 0.5, 0.05) << 20 * std::log10(half / full) << " dB";
    EXPECT_LT(muted, 5);
}

// The export thread has no text engine: its subtitle is drawn on the GUI thread through the proxy.
TEST_F(ExportRun, ASubtitleIsDrawnThroughTheGuiThread) {
    const EditTextSlice::Style style{
        QStringLiteral("DejaVu Sans"), 36, 0xFFFFFFFF, false, false, false, false};
    EditTextSlice::Options options;
    options.contextText = QStringLiteral("Hello");
    options.backgroundAlpha = 255;
    options.backgroundColor = 0xFFFF0000;
    add(make<EditTextSlice>(1000, 0, QStringLiteral("t"), style, options));
    const ExportOutcome outcome = runManaged(param("text.mp4"));
    ASSERT_FALSE(outcome.failure) << *outcome.failure;
    const std::string path = (folder_.path() / "text.mp4").string();
    EXPECT_EQ(framesOf(path), 30);
    const std::optional<std::string> rgb = clients_test::runProgram(
        {"ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_TRUE(rgb && rgb->size() == 64u * 48u * 3u);
    int red = 0;
    for (std::size_t at = 0; at < rgb->size(); at += 3)
        if (static_cast<std::uint8_t>((*rgb)[at]) > 150 && static_cast<std::uint8_t>((*rgb)[at + 1]) < 90)
            ++red;
    EXPECT_GT(red, 64 * 48 / 10) << "the subtitle's red background shows";
}

// "exit" after the first record (the progress box's Done, Esc or close button during the export) is a
// cancel: the thread says so, no file is left at the path, and an earlier file of that name is kept byte for
// byte; nor is a temporary file left in the folder.
TEST_F(ExportRun, AStoppedExportIsCancelledAndLeavesTheEarlierFile) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    for (int i = 0; i < 5; ++i)
        addClip(i * 2000, 2000);
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier file" : "a new file");
        const std::string path = (folder_.path() / "cancel.mp4").string();
        std::filesystem::remove(path);
        if (earlier) std::ofstream(path, std::ios::binary) << "an earlier export";
        const ExportOutcome outcome = runManaged(param("cancel.mp4"), true);
        ASSERT_TRUE(outcome.ready);
        ASSERT_FALSE(outcome.failure) << *outcome.failure;
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_LT(outcome.last.pts, outcome.last.total) << "stopped before its end";
        if (earlier)
            EXPECT_EQ(contentOf(path), "an earlier export") << "the stopped export replaced the earlier file";
        else
            EXPECT_FALSE(std::filesystem::exists(path)) << "a cut-short file was left as if whole";
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
    // An export that ran to its end is no cancel.
    const ExportOutcome whole = runManaged(param("whole.mp4"));
    EXPECT_FALSE(whole.cancelled);
    EXPECT_FALSE(whole.failure);
    EXPECT_EQ(framesOf((folder_.path() / "whole.mp4").string()), 300);
}

// A failure at set-up or on the way reports its reason, ends the thread and leaves no file. A folder the
// file cannot go into says why (the user picks another): missing, or on a read-only file system (a tmpfs
// mounted read-only, where the test may mount).
TEST_F(ExportRun, AFailingExportReportsItsReasonAndLeavesNoFile) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    addClip(0, 1000);
    const std::filesystem::path readOnly = folder_.path() / "read-only";
    std::filesystem::create_directories(readOnly);
    const bool mounted = ::mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
    struct Row {
        const char* what;
        std::function<void(ExportParam&)> spoil;
        const char* reasonPart;
        bool possible = true;
    };
    const Row rows[] = {
        {"frame rate 0", [](ExportParam& p) { p.fps = 0; }, "frame rate 0"},
        {"text not XML", [](ExportParam& p) { p.projectText = "not <a project"; }, ""},
        {"no such folder",
         [this](ExportParam& p) { p.outputPath = (folder_.path() / "gone" / "x.mp4").string(); },
         "No such file or directory"},
        {"a read-only folder", [&](ExportParam& p) { p.outputPath = (readOnly / "x.mp4").string(); },
         "Read-only file system", mounted},
        {"linear PCM refused",
         [this](ExportParam& p) { p.outputPath = (folder_.path() / "voice.mp3").string(); }, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (!row.possible) continue;
        ExportParam p = param("failed.mp4");
        row.spoil(p);
        const std::string path = p.outputPath;
        const ExportOutcome outcome = runManaged(std::move(p));
        ASSERT_TRUE(outcome.failure);
        EXPECT_NE(outcome.failure->find(row.reasonPart), std::string::npos) << *outcome.failure;
        EXPECT_FALSE(outcome.last.running && outcome.last.pts == outcome.last.total) << "no final record";
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).replace_extension(".m4a")));
    }
    if (mounted) ::umount2(readOnly.c_str(), MNT_DETACH);
}

}  // namespace
