// The export command's flow when its awaited steps take time and when the export fails only in its teardown
// (after "Done"), on fakes of the layers around it; and the progress box's texts and bar for a table of
// lengths, speeds and frame rates.
#include <gtest/gtest.h>

#include <QTest>

#include <cmath>

#include "controller/output_controller.h"
#include "locale_id.h"
#include "localization_scope.h"
#include "message_registry.h"
#include "support/loop_runner.h"
#include "support/qt_environment.h"
#include "ui/widget/dialog/export_progress_dialog.h"
#include "ui/widget/parts/manual_timer_source.h"

namespace {

using namespace cutloom;
using embedder::Task;

[[maybe_unused]] const auto* const g_qt =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("app_export_dialog"));

// Fakes whose awaited steps take 15 ms each and log their start and their end. The box's done is pressed
// at the third poll; the export's failure, if any, appears only once its thread was stopped.
struct SlowFlow {
    std::vector<std::string> steps;
    std::vector<bool> busyAt;
    std::function<void()> done;
    int polls = 0;
    bool stopped = false;
    std::optional<std::string> teardownFailure;

    void log(std::string step) {
        steps.push_back(std::move(step));
        busyAt.push_back(OutputController::isBusy());
    }
    Task<void> slowStep(std::string name) {
        log(name);
        const bool slept = co_await embedder::sleepFor(std::chrono::milliseconds(15));
        static_cast<void>(slept);
        log(name + " end");
    }

    std::shared_ptr<OutputController> controller() {
        OutputController::Services s;
        s.writeProject = [this] {
            log("write");
            return std::string("<project/>");
        };
        s.stopPreview = [this] { return slowStep("stopPreview"); };
        s.startOutput = [this](ExportParam) -> Task<bool> {
            co_await slowStep("startOutput");
            co_return true;
        };
        s.outputFailure = [this]() -> std::optional<std::string> {
            if (done && !stopped && ++polls == 3) done();
            return stopped ? teardownFailure : std::nullopt;
        };
        s.stopOutput = [this]() -> Task<void> {
            co_await slowStep("stopOutput");
            stopped = true;
        };
        s.startPreview = [this] { log("startPreview"); };
        s.openDialog = [this](const OutputOption&, std::function<void()> pressDone) {
            log("openDialog");
            done = std::move(pressDone);
            return std::function<void()>([this] { log("closeDialog"); });
        };
        s.reveal = [this](const QString& path) { log("reveal " + path.toStdString()); };
        s.showError = [this](const QString& reason) { log("error " + reason.toStdString()); };
        return std::make_shared<OutputController>(std::move(s));
    }
};

Task<void> exportThenFinish(std::shared_ptr<OutputController> controller,
                            embedder::testing::LoopRunner* runner) {
    co_await controller->exportVideo(
        OutputOption{QStringLiteral("/out/v.mp4"), 640, 360, 30, 0, 1, 1.0, 2000});
    runner->finish();
}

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
        SlowFlow flow;
        flow.teardownFailure = row.teardownFailure;
        embedder::testing::LoopRunner runner;
        std::optional<Task<void>> task;
        const bool ended = runner.run([&] { task.emplace(exportThenFinish(flow.controller(), &runner)); });
        ASSERT_TRUE(ended) << "the flow did not end";
        EXPECT_EQ(flow.steps,
                  (std::vector<std::string>{"write", "stopPreview", "stopPreview end", "startOutput",
                                            "startOutput end", "openDialog", "stopOutput", "stopOutput end",
                                            "startPreview", "closeDialog", row.last}));
        EXPECT_EQ(flow.busyAt, std::vector<bool>(flow.steps.size(), true));
        EXPECT_FALSE(OutputController::isBusy());
    }
}

// A shown window with the English texts, the parent of the box.
class EnglishWindow {
  public:
    EnglishWindow() {
        window_.resize(1000, 720);
        new intl::LocalizationScope(
            intl::S::load(intl::LocaleId{QStringLiteral("en"), std::nullopt, std::nullopt}, registry_),
            &window_);
        window_.show();
    }
    QWidget* get() { return &window_; }

  private:
    intl::MessageRegistry registry_;  // before the window: the scope reads it until the window goes
    QWidget window_;
};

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
