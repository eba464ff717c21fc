// Exports under conditions callers meet: a file of the same name already there, a disk that fills up, media
// that is cut short while it is read, sizes and speeds at the edges, and the handle dropped while the thread
// waits for a subtitle picture from the GUI thread.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "drawable/edit_text_slice.h"
#include "export_test_support.h"
#include "render/render_manager.h"

namespace {

using namespace exporttest;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

// Files in the folder whose names start with a dot: the host's hidden temporary files.
int hiddenFiles(const std::filesystem::path& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".")) ++count;
    return count;
}

class ExportAttack : public ExportTest {};

// A disk that fills up during the export (the file size limit stands in for it): a clear failure, and no
// file, no temporary file. The dialog lets the user pick the name of an earlier export: the host writes
// beside it and moves its file in place only once finished, so the earlier file is still there.
TEST_F(ExportAttack, ADiskThatFillsUpGivesAFailureAndLeavesAnEarlierFileAlone) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    addClip(0, 2000);
    quiesce();
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier file" : "a new file");
        ExportParam p = param("full.mp4");
        p.bitRate = 8000;
        const std::string path = p.outputPath;
        std::filesystem::remove(path);
        if (earlier) std::ofstream(path, std::ios::binary) << "an earlier export";
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before;
        limited.rlim_cur = 8 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const Outcome outcome = runExport(std::move(p));
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        ASSERT_TRUE(outcome.ended) << "the export thread hangs";
        ASSERT_TRUE(outcome.failure) << "a file cut short by a full disk reported as a success";
        EXPECT_NE(outcome.failure->find("File too large"), std::string::npos) << *outcome.failure;
        if (earlier)
            EXPECT_EQ(contentOf(path), "an earlier export") << "the failed export deleted the earlier file";
        else
            EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(hiddenFiles(folder_.path()), 0) << "a temporary file is left behind";
    }
}

// The export fails on this side after the writer exists (a picture or a block refused): the host still
// finishes its file and moves it over the earlier export of that name, which must come back. A success
// replaces the earlier file; neither leaves a second name behind.
TEST_F(ExportAttack, AFailureAfterTheWriterStartedKeepsTheEarlierFile) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    addClip(0, 500);
    quiesce();
    struct Case {
        const char* what;
        std::vector<Rule> rules;
        bool fails;
    };
    const Case cases[] = {
        {"picture refused", {Rule{"videoEncoderSendNV12Frame", 4, Answer::zero}}, true},
        {"samples refused", {Rule{"audioEncoderSendS16Samples", 5, Answer::error}}, true},
        {"writer cannot finish", {Rule{"destroyMediaWriter", 1, Answer::errorAfterHost}}, true},
        {"finished", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportParam p = param("again.mp4");
        const std::string path = p.outputPath;
        std::filesystem::remove(path);
        std::ofstream(path, std::ios::binary) << "an earlier export";
        Outcome outcome;
        {
            HostFront front(host(), c.rules);
            outcome = runExport(std::move(p));
        }
        ASSERT_TRUE(outcome.ended) << "the export thread hangs";
        EXPECT_EQ(outcome.failure.has_value(), c.fails);
        if (c.fails)
            EXPECT_EQ(contentOf(path), "an earlier export") << "the failed export lost the earlier file";
        else
            EXPECT_GT(std::filesystem::file_size(path), 1000u) << "the finished export did not replace it";
        EXPECT_EQ(hiddenFiles(folder_.path()), 0) << "a second name is left behind";
    }
}

// The source file is emptied, cut short or removed while the export reads it: the export ends, either with
// a failure and no file or with a file ffprobe reads.
TEST_F(ExportAttack, ASourceCutShortDuringTheExportEndsIt) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    const std::string whole = clip_;
    const std::string copy = (folder_.path() / "cut.mp4").string();
    std::filesystem::copy_file(whole, copy);
    clip_ = copy;
    for (int i = 0; i < 3; ++i)
        addClip(i * 2000, 2000);
    quiesce();
    enum class Spoil { emptied, cutToAThird, removed };
    for (const Spoil spoil : {Spoil::emptied, Spoil::cutToAThird, Spoil::removed}) {
        SCOPED_TRACE(static_cast<int>(spoil));
        std::filesystem::copy_file(whole, copy, std::filesystem::copy_options::overwrite_existing);
        ExportParam p = param("from_cut.mp4");
        const std::string path = p.outputPath;
        std::filesystem::remove(path);
        const Outcome outcome = runExport(std::move(p), [&](OutputThread& thread) -> embedder::Task<void> {
            while (thread.isRunning() && !thread.lastProgress()) {
                const bool slept = co_await embedder::sleepFor(std::chrono::milliseconds(1));
                static_cast<void>(slept);
            }
            if (spoil == Spoil::removed)
                std::filesystem::remove(copy);
            else
                std::filesystem::resize_file(
                    copy, spoil == Spoil::emptied ? 0 : std::filesystem::file_size(copy) / 3);
        });
        ASSERT_TRUE(outcome.ended) << "the export thread hangs";
        if (outcome.failure) {
            EXPECT_FALSE(std::filesystem::exists(path)) << *outcome.failure;
        } else {
            EXPECT_EQ(framesOf(path), 180);
        }
        EXPECT_EQ(hiddenFiles(folder_.path()), 0);
    }
}

// Sizes and speeds no dialog offers: each ends with a clear failure or a file, never a crash or a hang.
TEST_F(ExportAttack, SizesAndSpeedsAtTheEdges) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    addClip(0, 300);
    quiesce();
    struct Row {
        const char* what;
        const char* name;
        int width;
        int height;
        double speed;
        bool fails;
    };
    const Row rows[] = {
        {"1 x 1 floors to nothing", "tiny.mp4", 1, 1, 1.0, true},
        {"negative size", "negative.mp4", -64, -48, 1.0, true},
        {"past any texture", "huge.mp4", 100000, 100000, 1.0, true},
        {"speed 0.004: tempo 0", "slow.m4a", 64, 48, 0.004, true},
        {"speed 100", "fast.mp4", 64, 48, 100.0, false},
        {"speed not a number", "nan.mp4", 64, 48, std::nan(""), true},
        {"infinite speed", "inf.mp4", 64, 48, HUGE_VAL, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ExportParam p = param(row.name, 30, row.speed);
        p.width = row.width;
        p.height = row.height;
        const std::string path = p.outputPath;
        const Outcome outcome = runExport(std::move(p));
        ASSERT_TRUE(outcome.ended) << "the export thread hangs";
        EXPECT_EQ(static_cast<bool>(outcome.failure), row.fails) << outcome.failure.value_or("");
        EXPECT_EQ(std::filesystem::exists(path), !row.fails);
    }
}

// Names the export dialog lets through: characters a media library or a shell would read as patterns or
// options, spaces, and names beyond ASCII. Each gives exactly the file asked for.
TEST_F(ExportAttack, NamesWithPatternCharactersGiveExactlyThatFile) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    addClip(0, 300);
    quiesce();
    for (const char* name : {"frame%03d.mp4", "-y #1 & $HOME.mp4", "file,name;x.mov",
                             "\xe5\xaf\xbc\xe5\x87\xba \xc3\xa9.m4a", "  .mp4"}) {
        SCOPED_TRACE(name);
        const Outcome outcome = runExport(param(name));
        ASSERT_TRUE(outcome.ended);
        EXPECT_FALSE(outcome.failure) << *outcome.failure;
        EXPECT_TRUE(std::filesystem::exists(folder_.path() / name));
    }
    EXPECT_EQ(hiddenFiles(folder_.path()), 0);
}

// A project text whose transitions link a slice to itself and share slices, as a hand-edited file may: the
// export renders it to the end.
TEST_F(ExportAttack, TransitionsLinkingASliceToItselfRenderToTheEnd) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    // The export thread's transitions release their two filter pictures, which the ledger did not see made.
    expectForeignReleases(6);
    const auto item = [this](const char* uuid, int startFrame) {
        return "<sourceItem><type>2</type><start>" + std::to_string(startFrame) +
               "</start><duration>30</duration><uuid>" + uuid + "</uuid><path>" + clip_ +
               "</path><offset>0</offset><previewRect>x: 0, y: 0, width: 64, height: 48</previewRect>"
               "</sourceItem>";
    };
    const auto transition = [](const char* from, const char* to, int startFrame) {
        return "<TransItem><startframe>" + std::to_string(startFrame) +
               "</startframe><durationframe>600</durationframe><name>fade</name><fromUUid>" + from +
               "</fromUUid><toUUid>" + to + "</toUUid></TransItem>";
    };
    ExportParam p = param("linked.mp4");
    p.projectText =
        "<KivoEdit Version=\"1.0.0\"><Render><scene><width>64</width><height>48</height></scene>"
        "</Render><Resource/><Timeline><classify type=\"2\" row=\"-1\">" +
        item("{a}", 0) + item("{b}", 30) + "</classify><Trans>" + transition("{a}", "{a}", 10) +
        transition("{a}", "{b}", 20) + transition("{b}", "{a}", 25) + "</Trans></Timeline></KivoEdit>";
    p.durationMs = 2000;
    const Outcome outcome = runExport(std::move(p));
    ASSERT_TRUE(outcome.ended) << "the export thread hangs";
    ASSERT_FALSE(outcome.failure) << *outcome.failure;
    EXPECT_EQ(framesOf((folder_.path() / "linked.mp4").string()), 60);
}

// Exports back to back as the export command runs them, the preview thread stopped before each and
// started again after it, each cancelled at once, mid-way or not at all: a cancelled one says so and leaves
// no file, one run to its end leaves its whole file, and the next export works either way.
TEST_F(ExportAttack, BackToBackExportsBetweenPreviewsEachEndCleanly) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    addClip(0, 2000);
    quiesce();
    using cutloom::RenderManager;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const std::string name = "round" + std::to_string(round) + ".mp4";
        ExportParam p = param(name);
        bool ready = false;
        bool cancelled = false;
        std::optional<std::string> failure;
        awaitVoid([&]() -> embedder::Task<void> {
            RenderManager& manager = RenderManager::instance();
            manager.startPreview();
            co_await manager.stopPreview();
            ready = co_await manager.startOutput(std::move(p));
            // Round 0 and 3 stop at once; 1 and 4 after the first record; the others run to the end.
            while (manager.isOutputRunning() && round % 3 != 0) {
                if (round % 3 == 1 && manager.outputProgress().running) break;
                const bool slept = co_await embedder::sleepFor(std::chrono::milliseconds(2));
                static_cast<void>(slept);
            }
            co_await manager.stopOutput();
            failure = manager.outputFailure();
            cancelled = manager.outputCancelled();
            EXPECT_FALSE(manager.isOutputBusy());
            manager.startPreview();
        });
        EXPECT_TRUE(ready);
        EXPECT_FALSE(failure) << *failure;
        const std::string path = (folder_.path() / name).string();
        if (round % 3 == 2) {
            EXPECT_FALSE(cancelled);
            ASSERT_TRUE(std::filesystem::exists(path));
            EXPECT_EQ(framesOf(path), 60);
        } else {
            EXPECT_TRUE(cancelled);
            EXPECT_FALSE(std::filesystem::exists(path)) << "a stopped export left a file";
        }
    }
    awaitVoid([]() -> embedder::Task<void> { co_await RenderManager::instance().stopPreview(); });
    settle();
}

// The App's shutdown drops a running export's handle. The thread may be waiting for a subtitle picture from
// the GUI thread, which is inside the drop: the drop must not wait for that answer.
TEST_F(ExportAttack, DroppingTheHandleWhileASubtitleIsDrawnDoesNotHang) {
    const EditTextSlice::Style style{
        QStringLiteral("DejaVu Sans"), 36, 0xFFFFFFFF, false, false, false, false};
    for (int i = 0; i < 40; ++i) {
        EditTextSlice::Options options;
        options.contextText = QStringLiteral("Line %1").arg(i);
        add(make<EditTextSlice>(100, i * 100, QStringLiteral("t%1").arg(i), style, options));
    }
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        bool dropped = false;
        // The drop below would block the test for ever.
        HangWatchdog watchdog("dropping a running export's handle");
        awaitVoid([&]() -> embedder::Task<void> {
            auto thread = std::make_unique<OutputThread>([](const OutputProgress&) {});
            const bool ready = co_await thread->start(param("drop.mp4"));
            EXPECT_TRUE(ready);
            // The GUI thread does nothing for a while, so that the export thread is left waiting for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(30 + 40 * round));
            thread.reset();
            dropped = true;
        });
        watchdog.stop();
        EXPECT_TRUE(dropped);
        settle();
    }
}

}  // namespace
