// Exports that cannot end well, many times over, through the editor's own export thread and host writer
// (headless); run by scripts/adversarial/export_failures.sh, not part of the test suite.
//
// Export.Trials (CUTLOOM_EXPORT_SCENARIO, CUTLOOM_EXPORT_DIR, CUTLOOM_EXPORT_TRIALS) runs the trials of one
// scenario into the folder and after each one a good export into a folder of its own (the editor must stay
// usable):
//   full      the folder is a small file system the export fills up
//   readonly  the folder is a read-only file system
//   removed   the folder is removed at a random instant during the export
//   cancel    the export is stopped at a random instant, over an earlier file of the same name
// Each trial prints "trial <n> ok <what happened>" or "trial <n> loss <what>": a failure must say why, no
// file may be left but the earlier file (byte for byte) or a whole export, and the next export must work.
//
// Export.Once (CUTLOOM_EXPORT_DIR) writes an earlier file "out.mp4" into the folder, says "ready", waits for
// the file "go" there (the script first attaches strace to kill it at a chosen file call), then exports over
// the earlier file once and says "done". Export.Verify (CUTLOOM_EXPORT_DIR, CUTLOOM_EXPORT_SCENARIO: killed,
// or deleted: the user deletes "out.mp4" after the kill) does what the next start does with what the killed
// editor left (the sweeps) and prints "verdict ok" or "verdict loss: <what>" and "strays <n>": out.mp4 must
// be the earlier file byte for byte or a whole export (deleted: absent), and nothing else may be there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "app_config/atomic_file.h"
#include "driver_lines.h"
#include "embedder/leftover_record.h"
#include "export_test_support.h"
#include "folder_files.h"
#include "host/export_leftovers.h"
#include "render/earlier_export.h"

namespace {

using namespace exporttest;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

using adversarial::env;
using adversarial::say;
using test_tools::namesIn;

class Export : public ExportTest {};

TEST_F(Export, Trials) {
    const std::string scenario = env("CUTLOOM_EXPORT_SCENARIO");
    const std::filesystem::path folder = env("CUTLOOM_EXPORT_DIR");
    if (scenario.empty() || folder.empty()) GTEST_SKIP() << "run by scripts/adversarial/export_failures.sh";
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    const int trials = std::max(1, std::atoi(env("CUTLOOM_EXPORT_TRIALS").c_str()));
    for (int i = 0; i < 4; ++i)
        addClip(i * 2000, 2000);
    quiesce();
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    int losses = 0;
    for (int trial = 1; trial <= trials; ++trial) {
        std::vector<std::string> lost;
        const std::filesystem::path target = folder / "out.mp4";
        const std::string earlier = "an earlier export " + std::to_string(trial);
        std::error_code error;
        if (scenario == "removed") std::filesystem::create_directories(folder, error);
        const bool hadEarlier = scenario != "readonly";
        if (hadEarlier) {
            std::filesystem::remove(target, error);
            std::ofstream(target, std::ios::binary) << earlier;
        }
        ExportParam p = param("unused.mp4");
        p.outputPath = target.string();
        p.replaceExisting = true;  // the user agreed to replace the earlier export
        p.bitRate = 8000;
        // The instant: a random point of the export's frames (the first one included), reached while it runs.
        const double share = std::uniform_real_distribution<double>(0, 1)(random);
        std::int64_t reachedUs = -1;
        const Outcome outcome = runExport(std::move(p), [&](OutputThread& thread) -> embedder::Task<void> {
            if (scenario != "removed" && scenario != "cancel") co_return;
            while (thread.isRunning()) {
                const std::optional<OutputProgress> last = thread.lastProgress();
                if (last && static_cast<double>(last->pts) >= share * static_cast<double>(last->total)) {
                    reachedUs = last->pts;
                    break;
                }
                const bool slept = co_await embedder::sleepFor(std::chrono::milliseconds(1));
                static_cast<void>(slept);
            }
            if (scenario == "removed") {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            } else {
                co_await thread.stop();
            }
        });
        std::string happened;
        if (!outcome.ended) lost.push_back("the export thread hangs");
        const bool whole = !outcome.failure && !outcome.cancelled;
        if (outcome.failure) {
            happened = "failed: " + *outcome.failure;
            if (outcome.failure->empty()) lost.push_back("a failure without a reason");
        } else if (outcome.cancelled) {
            happened = "cancelled at " + std::to_string(reachedUs / 1000) + " ms of the export";
        } else {
            happened = "finished";
        }
        if (reachedUs >= 0 && scenario == "removed")
            happened += " (folder removed at " + std::to_string(reachedUs / 1000) + " ms)";
        if ((scenario == "full" || scenario == "readonly") && whole)
            lost.push_back("the export claims success");
        if (scenario == "full" && outcome.failure && outcome.failure->find("space") == std::string::npos &&
            outcome.failure->find("too large") == std::string::npos)
            lost.push_back("the reason does not name the full disk: " + *outcome.failure);
        // What the folder holds: the earlier file byte for byte, or the whole export, and nothing else.
        if (std::filesystem::exists(folder)) {
            const std::set<std::string> names = namesIn(folder);
            for (const std::string& name : names)
                if (name != "out.mp4") lost.push_back("left behind: " + name);
            if (whole) {
                if (!std::filesystem::exists(target) || framesOf(target.string()) != 240)
                    lost.push_back("a finished export is not whole");
            } else if (hadEarlier && contentOf(target.string()) != earlier) {
                lost.push_back("the earlier file was replaced or damaged");
            }
        }
        // The editor is usable after: the next export into a good folder works.
        const Outcome next = runExport(param("next.mp4"));
        const std::string nextPath = (folder_.path() / "next.mp4").string();
        if (next.failure || next.cancelled || !std::filesystem::exists(nextPath) || framesOf(nextPath) != 240)
            lost.push_back("the next export did not work");
        std::filesystem::remove(nextPath, error);
        if (lost.empty()) {
            say("trial " + std::to_string(trial) + " ok " + happened);
        } else {
            ++losses;
            say("trial " + std::to_string(trial) + " loss " + lost.front() + " (" + happened + ")");
        }
    }
    say("summary " + scenario + " " + std::to_string(trials) + " trials " + std::to_string(losses) +
        " losses");
    EXPECT_EQ(losses, 0);
}

constexpr char kEarlier[] = "an earlier export";

TEST_F(Export, Once) {
    const std::filesystem::path folder = env("CUTLOOM_EXPORT_DIR");
    if (folder.empty() || env("CUTLOOM_EXPORT_SCENARIO").empty())
        GTEST_SKIP() << "run by scripts/adversarial/export_failures.sh";
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    for (int i = 0; i < 2; ++i)
        addClip(i * 2000, 2000);
    quiesce();
    const std::filesystem::path target = folder / "out.mp4";
    std::ofstream(target, std::ios::binary) << kEarlier;
    ExportParam p = param("unused.mp4");
    p.outputPath = target.string();
    p.replaceExisting = true;  // the user agreed to replace the earlier export
    say("ready");
    while (!std::filesystem::exists(folder / "go"))
        ::usleep(10000);
    const Outcome outcome = runExport(std::move(p));
    say(outcome.failure ? "failed " + *outcome.failure : outcome.cancelled ? "cancelled" : "done");
}

TEST_F(Export, Verify) {
    const std::filesystem::path folder = env("CUTLOOM_EXPORT_DIR");
    const std::string scenario = env("CUTLOOM_EXPORT_SCENARIO");
    if (folder.empty() || scenario.empty()) GTEST_SKIP() << "run by scripts/adversarial/export_failures.sh";
    const std::filesystem::path target = folder / "out.mp4";
    if (scenario == "deleted") std::filesystem::remove(target);
    // The next start.
    host::removeExportLeftovers();
    cutloom::EarlierExport::sweepLeftovers();
    cutloom::AtomicFile::sweepLeftovers();
    std::string loss;
    if (scenario == "deleted") {
        if (std::filesystem::exists(target)) loss = "the file the user deleted came back";
    } else if (!std::filesystem::exists(target)) {
        loss = "out.mp4 is gone";
    } else if (contentOf(target.string()) != kEarlier) {
        int frames = 0;
        try {
            frames = framesOf(target.string());
        } catch (const std::exception&) {
            frames = -1;  // no video the probe can read
        }
        if (frames != 120) loss = "out.mp4 is neither the earlier file nor a whole export";
    }
    int strays = 0;
    for (const std::string& name : namesIn(folder)) {
        if (name == "out.mp4" || name == "go") continue;
        ++strays;
        say("stray " + name);
    }
    for (const auto& record : namesIn(embedder::LeftoverRecord::folder())) {
        ++strays;
        say("stray record " + record);
    }
    say(loss.empty() ? "verdict ok" : "verdict loss: " + loss);
    say("strays " + std::to_string(strays));
}

}  // namespace
