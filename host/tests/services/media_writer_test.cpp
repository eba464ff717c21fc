// The media writer through the channel: the container and the file name follow the path's suffix (".mp3"
// written as ".m4a"); an export that cannot be written (a missing folder, no permission, a read-only or full
// file system, a writer that never started) answers failure and leaves no file, and never harms a file that
// was already at the path; a discarded export leaves nothing, one told not to replace leaves a file that
// appeared meanwhile alone; any name the file system takes works; the temporary file a killed editor left
// goes at the next start; 16-bit PCM goes where the container takes it.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "embedder/leftover_record.h"
#include "folder_files.h"
#include "host/export_leftovers.h"
#include "kill_at_call.h"
#include "services/export_driver.h"
#include "services/media_tools.h"
#include "support/temp_dir.h"

namespace {

using test_tools::contentOf;
using test_tools::namesIn;

using embedder::MethodResponse;
using embedder::Value;
using host_test::ExportAnswers;
using host_test::ExportPlan;

// A tmpfs mounted on a folder for one test and unmounted afterwards; mounting needs privileges CI may lack.
class TmpfsMount {
  public:
    TmpfsMount(const std::filesystem::path& at, const std::string& options, unsigned long flags) : at_(at) {
        std::filesystem::create_directories(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", flags, options.c_str()) == 0;
    }
    ~TmpfsMount() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    bool mounted() const { return mounted_; }

  private:
    std::filesystem::path at_;
    bool mounted_ = false;
};

// The records of temporary files go to a state folder of the test's own, never the user's.
class PrivateState : public ::testing::Environment {
  public:
    void SetUp() override { setenv("XDG_STATE_HOME", state_.path().c_str(), 1); }
    const host_test::TempDir state_;
};
[[maybe_unused]] const auto* const g_state = ::testing::AddGlobalTestEnvironment(new PrivateState);

class MediaWriterRows : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!host_test::haveMediaTools()) GTEST_SKIP() << "no ffprobe/ffmpeg on PATH to judge the files";
    }
    host::HostOptions options() {
        host::HostOptions options;
        options.log.directory = logs_.path();
        options.log.systemLog = host::HostLogOptions::SystemLog::Off;
        return options;
    }
    // A short export (a third of a second).
    ExportPlan shortPlan(const std::filesystem::path& path, bool video) {
        ExportPlan plan;
        plan.path = path.string();
        plan.video = video;
        plan.frames = 10;
        return plan;
    }

    host_test::TempDir logs_;
    host_test::TempDir folder_;
    host_test::HostChannel channel_{options()};
};

TEST_F(MediaWriterRows, TheSuffixChoosesTheContainerAndAnMp3PathIsWrittenAsM4a) {
    const struct {
        const char* asked;
        const char* written;
        const char* brand;
    } cases[] = {
        {"a.mp4", "a.mp4", "isom"}, {"a.mov", "a.mov", "qt  "},     {"a.m4a", "a.m4a", "M4A "},
        {"a.MOV", "a.MOV", "isom"},                              // the container test is case-sensitive
        {"a.mp3", "a.m4a", "M4A "}, {"a.MP3", "a.m4a", "isom"},  // the renaming is not
        {"a.avi", "a.avi", "isom"}, {"a.b.mp3", "a.b.m4a", "M4A "}, {"noext", "noext", "isom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        const host_test::TempDir folder;
        const ExportAnswers answers =
            host_test::runExport(channel_, shortPlan(folder.path() / c.asked, false));
        ASSERT_TRUE(answers.destroyWriter.isSuccess()) << answers.destroyWriter.toDebugString();
        EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{c.written});
        const std::optional<host_test::Probe> probe =
            host_test::Probe::of((folder.path() / c.written).string());
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->brand(), c.brand);
        EXPECT_EQ(probe->streamCount(), 1);
    }
}

TEST_F(MediaWriterRows, AFolderThatCannotTakeTheFileAnswersZeroAndWritesNothing) {
    const std::filesystem::path locked = folder_.path() / "locked";
    std::filesystem::create_directories(locked);
    ::chmod(locked.c_str(), 0555);
    const bool lockedHolds = ::access(locked.c_str(), W_OK) != 0;
    TmpfsMount readOnly(folder_.path() / "read-only", "size=1m", MS_RDONLY);
    std::filesystem::create_directories(folder_.path() / "a-folder");

    const std::filesystem::path& top = folder_.path();
    const struct {
        const char* name;
        std::filesystem::path path;
        std::filesystem::path watched;  // the folder that must stay as it was
        const char* skipReason;         // null: the case runs here
    } cases[] = {
        {"a folder that does not exist", top / "missing" / "out.mp4", top, nullptr},
        {"a path naming a folder", top / "a-folder", top, nullptr},
        {"a folder without write permission", locked / "out.mp4", locked,
         lockedHolds ? nullptr : "this user may write anywhere (root): the permission does not hold"},
        {"a read-only file system", top / "read-only" / "out.mp4", top / "read-only",
         readOnly.mounted() ? nullptr : "cannot mount a tmpfs here (not privileged)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.skipReason != nullptr) {
            std::cout << "[ SKIPPED CASE ] " << c.name << ": " << c.skipReason << "\n";
            continue;
        }
        const std::set<std::string> before = namesIn(c.watched);
        const ExportAnswers answers = host_test::runExport(channel_, shortPlan(c.path, true));
        EXPECT_EQ(host_test::handleOf(answers.writer), 0) << answers.writer.toDebugString();
        for (const Value& frame : answers.frames)
            EXPECT_EQ(frame, Value(0));
        for (const Value& block : answers.blocks)
            EXPECT_EQ(block, Value(0));
        EXPECT_TRUE(answers.destroyWriter.isSuccess() && answers.destroyWriter.value().isNull())
            << "there is no file to finish: " << answers.destroyWriter.toDebugString();
        EXPECT_EQ(namesIn(c.watched), before);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path() / "a-folder"));
}

TEST_F(MediaWriterRows, AFullDiskAnswersFailureAtTheEndAndLeavesNoFile) {
    const std::filesystem::path small = folder_.path() / "small";
    TmpfsMount mount(small, "size=64k", 0);
    if (!mount.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (not privileged); the read-only folder case "
                        "of the test above still covers a refused file";
    ExportPlan plan = shortPlan(small / "full.mp4", true);
    // Noise fills the 64 KiB within a few pictures at this rate; two seconds leave libx264's delay (its
    // lookahead and threads hold pictures back) far behind before the last picture is sent.
    plan.frames = 60;
    plan.bitrateKbps = 8000;
    plan.paint = [](int n, host_test::Nv12Picture& picture) {
        std::uint32_t seed = 1234567u + static_cast<std::uint32_t>(n);
        for (auto& byte : picture.y) {
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(16 + (seed >> 24) % 220);
        }
    };
    const ExportAnswers answers = host_test::runExport(channel_, plan);
    EXPECT_NE(host_test::handleOf(answers.writer), 0) << "the empty file fits";
    ASSERT_TRUE(answers.destroyWriter.isError()) << answers.destroyWriter.toDebugString();
    EXPECT_EQ(answers.destroyWriter.errorCode(), "Failed");
    ASSERT_TRUE(answers.destroyWriter.errorMessage());
    EXPECT_NE(answers.destroyWriter.errorMessage()->find("No space left on device"), std::string::npos)
        << *answers.destroyWriter.errorMessage();
    EXPECT_TRUE(answers.destroyWriter.errorDetails().isNull());
    EXPECT_EQ(answers.frames.back(), Value(0)) << "once the file failed, pictures are refused";
    EXPECT_EQ(answers.blocks.back(), Value(0)) << "once the file failed, blocks are refused";
    EXPECT_TRUE(std::filesystem::is_empty(small)) << "no file, complete or partial";
}

TEST_F(MediaWriterRows, AnExportThatNeverStartsFailsAndKeepsTheFileAlreadyThere) {
    const std::filesystem::path path = folder_.path() / "kept.mp4";
    std::ofstream(path, std::ios::binary) << "an earlier export";
    // With video enabled the file waits for both streams; only the audio encoder attaches.
    const MethodResponse audio = channel_.call(
        "createAudioEncoder",
        Value::Map{{"type", 1}, {"sample_rate", 44100}, {"channel_num", 2}, {"bitrate", 128000}});
    const MethodResponse writer =
        channel_.call("createMediaWriter", Value::Map{{"path", path.string()},
                                                      {"sample_rate", 44100},
                                                      {"channel_num", 2},
                                                      {"audio_bitrate", 128000},
                                                      {"audio_extradata", embedder::Bytes{}},
                                                      {"enable_video", true}});
    ASSERT_NE(host_test::handleOf(writer), 0);
    channel_.call("audioEncoderSetWriter", Value::Map{{"handle", audio.value()}, {"writer", writer.value()}});
    const MethodResponse block =
        channel_.call("audioEncoderSendS16Samples",
                      Value::Map{{"handle", 1}, {"pts", 0}, {"data", host_test::toneBlock(440, 0)}});
    EXPECT_EQ(block.value(), Value(0)) << "not writing yet: nothing appended";
    channel_.call("destroyAudioEncoder", Value(1));
    const MethodResponse destroyed = channel_.call("destroyMediaWriter", Value(1));
    ASSERT_TRUE(destroyed.isError()) << destroyed.toDebugString();
    EXPECT_EQ(destroyed.errorCode(), "Failed");
    EXPECT_EQ(contentOf(path), "an earlier export");
    EXPECT_EQ(namesIn(folder_.path()), std::set<std::string>{"kept.mp4"});

    // A complete export replaces it.
    const ExportAnswers answers = host_test::runExport(channel_, shortPlan(path, true));
    ASSERT_TRUE(answers.destroyWriter.isSuccess()) << answers.destroyWriter.toDebugString();
    const std::optional<host_test::Probe> probe = host_test::Probe::of(path.string());
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->streamCount(), 2);
    EXPECT_EQ(namesIn(folder_.path()), std::set<std::string>{"kept.mp4"});
}

TEST_F(MediaWriterRows, SixteenBitPcmGoesIntoQuickTimeButM4aRefusesIt) {
    ExportPlan mov = shortPlan(folder_.path() / "pcm.mov", false);
    mov.audioType = 2;
    const ExportAnswers written = host_test::runExport(channel_, mov);
    ASSERT_TRUE(written.destroyWriter.isSuccess()) << written.destroyWriter.toDebugString();
    for (const Value& block : written.blocks)
        EXPECT_EQ(block, Value(3528));
    const std::optional<host_test::Probe> probe = host_test::Probe::of((folder_.path() / "pcm.mov").string());
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->stream(0, "codec_name"), "pcm_s16le");
    EXPECT_EQ(probe->stream(0, "sample_rate"), "44100");

    // What the UI asks for ".mp3": PCM into an M4A file, which does not take it.
    ExportPlan mp3 = shortPlan(folder_.path() / "song.mp3", false);
    mp3.audioType = 2;
    const ExportAnswers refused = host_test::runExport(channel_, mp3);
    EXPECT_NE(host_test::handleOf(refused.writer), 0);
    for (const Value& block : refused.blocks)
        EXPECT_EQ(block, Value(0)) << "the stream was refused: nothing appended";
    ASSERT_TRUE(refused.destroyWriter.isError()) << refused.destroyWriter.toDebugString();
    EXPECT_EQ(refused.destroyWriter.errorCode(), "Failed");
    EXPECT_EQ(namesIn(folder_.path()), std::set<std::string>{"pcm.mov"});
}

}  // namespace

// The temporary name is the writer's own and short: a target name of any length the file system takes (up to
// 255 bytes) is written, and nothing else is left in the folder.
TEST_F(MediaWriterRows, AnyNameTheFileSystemTakesIsWritten) {
    for (const std::size_t length : {std::size_t{246}, std::size_t{250}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const host_test::TempDir folder;
        const std::string name = std::string(length - 4, 'n') + ".mp4";
        const ExportAnswers answers = host_test::runExport(channel_, shortPlan(folder.path() / name, true));
        ASSERT_NE(host_test::handleOf(answers.writer), 0) << answers.writer.toDebugString();
        ASSERT_TRUE(answers.destroyWriter.isSuccess()) << answers.destroyWriter.toDebugString();
        EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{name});
        EXPECT_TRUE(host_test::Probe::of((folder.path() / name).string()));
    }
}

// A discarded export (stopped by the user) answers success and leaves the path as it was; one told not to
// replace keeps a file that stands at the path when it ends and answers the failure.
TEST_F(MediaWriterRows, ADiscardedOrNonReplacingExportLeavesThePathAlone) {
    const struct {
        const char* name;
        bool earlier;
        std::optional<bool> replace;
        bool discard;
        bool succeeds;
    } cases[] = {
        {"discarded over an earlier file", true, std::nullopt, true, true},
        {"discarded, no file before", false, std::nullopt, true, true},
        {"a file appeared, not to be replaced", true, false, false, false},
        {"no file there, not to be replaced", false, false, false, true},
        {"replacing agreed", true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const host_test::TempDir folder;
        const std::filesystem::path path = folder.path() / "out.mp4";
        if (c.earlier) std::ofstream(path, std::ios::binary) << "an earlier export";
        ExportPlan plan = shortPlan(path, true);
        plan.replace = c.replace;
        plan.discard = c.discard;
        const ExportAnswers answers = host_test::runExport(channel_, plan);
        EXPECT_EQ(answers.destroyWriter.isSuccess(), c.succeeds) << answers.destroyWriter.toDebugString();
        const bool written = c.succeeds && !c.discard;
        if (written) {
            EXPECT_TRUE(host_test::Probe::of(path.string())) << "the finished file is at its path";
        } else if (c.earlier) {
            EXPECT_EQ(contentOf(path), "an earlier export");
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        const std::set<std::string> expected =
            written || c.earlier ? std::set<std::string>{"out.mp4"} : std::set<std::string>{};
        EXPECT_EQ(namesIn(folder.path()), expected) << "no temporary file is left";
    }
}

// An editor killed during an export leaves its temporary file; the next start removes it, but never the
// temporary file of an export that still runs nor a file the records do not name.
TEST(ExportLeftovers, TheNextStartRemovesTheTemporaryFilesOfAKilledEditor) {
    if (!host_test::haveMediaTools()) GTEST_SKIP() << "no ffprobe/ffmpeg on PATH";
    const host_test::TempDir folder;
    const host_test::TempDir logs;
    host::HostOptions options;
    options.log.directory = logs.path();
    options.log.systemLog = host::HostLogOptions::SystemLog::Off;
    const auto startWriter = [&](host_test::HostChannel& channel, const std::string& name) {
        return channel.call("createMediaWriter", Value::Map{{"path", (folder.path() / name).string()},
                                                            {"sample_rate", 44100},
                                                            {"channel_num", 2},
                                                            {"audio_bitrate", 128000},
                                                            {"audio_extradata", embedder::Bytes{}},
                                                            {"enable_video", false}});
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The killed editor: its writer made its temporary file, then the process ended without a word.
        auto* channel = new host_test::HostChannel(options);
        _exit(host_test::handleOf(startWriter(*channel, "killed.mp4")) != 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child made no writer";
    std::ofstream(folder.path() / ".cutloom-1-abcdefgh.part") << "not in any record";
    ASSERT_EQ(namesIn(folder.path()).size(), 2u) << "the killed export left its temporary file";

    host_test::HostChannel channel(options);
    ASSERT_NE(host_test::handleOf(startWriter(channel, "running.mp4")), 0);
    std::set<std::string> running = namesIn(folder.path());
    ASSERT_EQ(running.size(), 3u);

    host::removeExportLeftovers();
    const std::set<std::string> after = namesIn(folder.path());
    EXPECT_EQ(after.size(), 2u) << "the killed export's file goes";
    EXPECT_TRUE(after.count(".cutloom-1-abcdefgh.part")) << "a file no record names stays";
    for (const std::string& name : after)
        EXPECT_TRUE(running.count(name));
    channel.call("destroyMediaWriter", Value::Map{{"handle", 1}, {"discard", true}});
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{".cutloom-1-abcdefgh.part"});
}

// An editor killed at any file opening or renaming while it makes a writer (its temporary file among them):
// whatever that kill left, the next start removes it, since the temporary file is recorded before it exists.
TEST(ExportLeftovers, AKillAtAnyFileCallOfAWritersMakingLeavesNothingOnceSwept) {
    if (!host_test::haveMediaTools()) GTEST_SKIP() << "no ffprobe/ffmpeg on PATH";
    const host_test::TempDir folder;
    const host_test::TempDir logs;
    host::HostOptions options;
    options.log.directory = logs.path();
    options.log.systemLog = host::HostLogOptions::SystemLog::Off;
    const std::vector<int> calls{SYS_open, SYS_openat, SYS_creat, SYS_rename, SYS_renameat, SYS_renameat2};
    int kills = 0;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 2000) << "the writer was never made";
        std::string why;
        const test_tools::CallKill outcome = test_tools::killAtCall(
            calls, n,
            [&] {
                auto* channel = new host_test::HostChannel(options);  // never ended: the process dies with it
                channel->call("createMediaWriter", Value::Map{{"path", (folder.path() / "out.mp4").string()},
                                                              {"sample_rate", 44100},
                                                              {"channel_num", 2},
                                                              {"audio_bitrate", 128000},
                                                              {"audio_extradata", embedder::Bytes{}},
                                                              {"enable_video", false}});
            },
            &why);
        if (outcome == test_tools::CallKill::Failed && n == 1) GTEST_SKIP() << why;
        ASSERT_NE(outcome, test_tools::CallKill::Failed) << why;
        host::removeExportLeftovers();
        EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{}) << "killed at call " << n;
        for (const std::string& name : namesIn(folder.path()))
            std::filesystem::remove(folder.path() / name);
        if (outcome == test_tools::CallKill::Finished) break;
        ++kills;
    }
    EXPECT_GT(kills, 0);
}
