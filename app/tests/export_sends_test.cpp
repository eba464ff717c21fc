// The export's audio sends stay in flight while the next frame composes: the very last send refused (also
// the time stretch's drain after the loop, and sound only), "exit" while a send is still unanswered, and the
// handle dropped then. Each ends the thread, answers every send before the encoder is flushed, and leaves
// either a readable file or the earlier file of that name.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "export_test_support.h"

namespace {

using namespace exporttest;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

struct Kind {
    const char* name;  // the output's file name: .m4a is sound only
    double speed;
};

class ExportSends : public ExportTest {
  protected:
    // The sends a clean export of this kind makes; the export itself must succeed.
    int cleanSends(const Kind& kind) {
        HostFront front(host(), {});
        const Outcome outcome = runExport(param(kind.name, 30, kind.speed));
        EXPECT_TRUE(outcome.ended);
        EXPECT_FALSE(outcome.failure) << outcome.failure.value_or("");
        return static_cast<int>(front.callsOf("audioEncoderSendS16Samples").size());
    }
};

// The very last send is answered after the loop (stretched, the drain's): refused, the export still fails,
// keeps the earlier file of that name and leaves no host object alive.
TEST_F(ExportSends, TheLastSendRefusedFailsAndKeepsTheEarlierFile) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    addClip(0, 300);
    quiesce();
    const std::size_t objectsBefore = liveHostObjects();
    for (const Kind& kind : {Kind{"last.m4a", 1.0}, Kind{"last.mp4", 0.5}, Kind{"last.m4a", 2.0}}) {
        SCOPED_TRACE(std::string(kind.name) + " at speed " + std::to_string(kind.speed));
        const int sends = cleanSends(kind);
        ASSERT_GT(sends, 2);
        ExportParam p = param(kind.name, 30, kind.speed);
        const std::string path = p.outputPath;
        std::ofstream(path, std::ios::binary) << "an earlier export";
        Outcome outcome;
        {
            HostFront front(host(), {Rule{"audioEncoderSendS16Samples", sends, Answer::zero}});
            outcome = runExport(std::move(p));
        }
        ASSERT_TRUE(outcome.ended) << "the export thread hangs";
        ASSERT_TRUE(outcome.failure) << "a refused block reported as a success";
        EXPECT_NE(outcome.failure->find("took no samples"), std::string::npos) << *outcome.failure;
        EXPECT_EQ(contentOf(path), "an earlier export") << "the failed export lost the earlier file";
        EXPECT_EQ(liveHostObjects(), objectsBefore) << "host objects the failed export left alive";
    }
}

// "exit" while the first frame's last send is unanswered: the loop ends at a later top, the send is
// answered before the teardown, and the stop is a cancel: no file is left, no host object stays alive.
TEST_F(ExportSends, ExitWithASendInFlightCancelsAndLeavesNoFile) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    addClip(0, 1000);
    quiesce();
    const std::size_t objectsBefore = liveHostObjects();
    for (const Kind& kind : {Kind{"exit.m4a", 1.0}, Kind{"exit.mp4", 2.0}}) {
        SCOPED_TRACE(kind.name);
        const std::string path = (folder_.path() / kind.name).string();
        HostFront front(host(), {Rule{"audioEncoderSendS16Samples", 2, Answer::hold}});
        const Outcome outcome =
            runExport(param(kind.name, 30, kind.speed), [&](OutputThread& thread) -> embedder::Task<void> {
                const bool holding = co_await untilHolding(front);
                EXPECT_TRUE(holding) << "the second send never came";
                embedder::Task<void> stopping = thread.stop();
                front.release();
                co_await std::move(stopping);
            });
        ASSERT_TRUE(outcome.ended) << "the export thread hangs";
        ASSERT_FALSE(outcome.failure) << *outcome.failure;
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_FALSE(std::filesystem::exists(path)) << "a cut-short file left as if whole";
        EXPECT_EQ(liveHostObjects(), objectsBefore);
    }
}

// The application closing: the handle of a sound-only export goes while a send is unanswered (the host
// answers it a little later, from its own thread). The drop joins the thread, which must end.
TEST_F(ExportSends, DroppingTheHandleWithASendInFlightDoesNotHang) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    addClip(0, 1000);
    quiesce();
    HostFront front(host(), {Rule{"audioEncoderSendS16Samples", 2, Answer::hold}});
    // The drop below would block the test for ever.
    HangWatchdog watchdog("dropping an export's handle with a send in flight");
    bool dropped = false;
    awaitVoid([&]() -> embedder::Task<void> {
        auto thread = std::make_unique<OutputThread>([](const OutputProgress&) {});
        const bool ready = co_await thread->start(param("drop.m4a"));
        EXPECT_TRUE(ready);
        const bool holding = co_await untilHolding(front);
        EXPECT_TRUE(holding);
        // Test thread -> platform thread, while this (GUI) thread is blocked in the drop below.
        std::thread releaser([&front] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            front.release();
        });
        thread.reset();
        releaser.join();
        dropped = true;
    });
    watchdog.stop();
    EXPECT_TRUE(dropped);
    settle();
}

}  // namespace
