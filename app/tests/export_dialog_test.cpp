// The export command's flow when its awaited steps take time and when the export fails only in its teardown
// (after "Done"), on fakes of the layers around it; and the progress box's texts and bar for a table of
// lengths, speeds and frame rates.
#include <gtest/gtest.h>

#include <QTest>

#include <cmath>

#include "export_flow_support.h"
#include "support/qt_environment.h"
#include "ui/widget/dialog/export_progress_dialog.h"
#include "ui/widget/parts/manual_timer_source.h"

namespace {

using namespace cutloom;
using namespace exportflowtest;

[[maybe_unused]] const auto* const g_qt =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("app_export_dialog"));

// Each awaited step ends before the next starts: the export thread starts only after the preview thread
// ended, and the preview restarts, the box closes and the file is revealed only after the export thread
// ended (its teardown finished the file); busy all along. A failure that appears only in the teardown,
// after "Done", shows the error and reveals nothing.
TEST(ExportFlowTiming, AwaitedStepsEndBeforeTheNextAndATeardownFailureIsShown) {
    struct Row {
        std::optional<std::string> teardownFailure;
        std::string last;
    };
    for (const Row& row :
         {Row{std::nullopt, "reveal /out/v.mp4"},
          Row{"the writer could not finish the file", "error the writer could not finish the file"}}) {
        SCOPED_TRACE(row.last);
        Flow flow;
        flow.stepTime = std::chrono::milliseconds(15);
        flow.teardownFailure = row.teardownFailure.value_or("");
        const std::shared_ptr<OutputController> controller = flow.controller();
        ASSERT_TRUE(runFlows([&]() -> Task<void> {
            co_await controller->exportVideo(
                OutputOption{QStringLiteral("/out/v.mp4"), 640, 360, 30, 0, 1, 1.0, 2000});
        }));
        EXPECT_EQ(flow.steps,
                  (std::vector<std::string>{"write", "stopPreview", "stopPreview end", "startOutput",
                                            "startOutput end", "openDialog", "stopOutput", "stopOutput end",
                                            "startPreview", "closeDialog", row.last}));
        EXPECT_EQ(flow.busyAt, std::vector<bool>(flow.steps.size(), true));
        EXPECT_FALSE(OutputController::isBusy());
    }
}

// First "00:00:00.00/" and the output's length (nearest(duration x 1000 / speed)), then, from the first
// running record, pts " / " total in the record's frame rate, with the bar at pts / total within 0..1.
TEST(ExportProgressBox, TextsAndBarForATableOfExports) {
    struct Row {
        std::int64_t durationMs;
        int fps;
        double speed;
        const char* first;
        OutputProgress record;
        const char* running;
        double fraction;
    };
    const Row rows[] = {
        {10000,
         30,
         0.995,
         "00:00:00.00/00:00:10.02",
         {5025125, 10050251, 30, true},
         "00:00:05.01 / 00:00:10.02",
         0.5},
        // 666 ms at 60 fps is frame 39.96, shown as 40; a pts past the length fills the bar, no more.
        {1000,
         60,
         1.5,
         "00:00:00.00/00:00:00.40",
         {683333, 666667, 60, true},
         "00:00:00.41 / 00:00:00.40",
         1.0},
        {3723040, 25, 1.0, "00:00:00.00/01:02:03.01", {0, 0, 25, true}, "00:00:00.00 / 00:00:00.00", 0.0},
        // A frame rate of 0 (refused by the export) shows frame 00 and never divides by it.
        {1500,
         0,
         1.0,
         "00:00:00.00/00:00:01.00",
         {500000, 1500000, 0, true},
         "00:00:00.00 / 00:00:01.00",
         1.0 / 3},
    };
    EnglishWindow window;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.first);
        ManualTimerSource timers;
        OutputProgress newest{0, 1000000, row.fps, false};
        ExportProgressDialog box(
            {[] {}, [] {}}, row.durationMs, row.fps, row.speed, [&] { return newest; }, window.get(),
            &timers);
        EXPECT_EQ(box.timeText(), QString::fromLatin1(row.first));
        box.show();
        timers.advance(std::chrono::milliseconds(200));
        EXPECT_EQ(box.timeText(), QString::fromLatin1(row.first)) << "a placeholder changes nothing";
        newest = row.record;
        timers.advance(std::chrono::milliseconds(200));
        EXPECT_EQ(box.timeText(), QString::fromLatin1(row.running));
        EXPECT_NEAR(box.progress(), row.fraction, 1e-6);
        box.accept();
    }
}

}  // namespace
