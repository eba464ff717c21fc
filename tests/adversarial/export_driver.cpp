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
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "driver_lines.h"
#include "export_test_support.h"
#include "folder_files.h"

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

}  // namespace
