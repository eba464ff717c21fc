// The export command's flow on fakes of the layers around it (the order of its steps, busy, failures), and
// the progress box offscreen: its time texts, its bar, its buttons.
#include <gtest/gtest.h>

#include <QTest>

#include "export_flow_support.h"
#include "l10n.h"
#include "support/qt_environment.h"
#include "ui/widget/dialog/export_progress_dialog.h"
#include "ui/widget/parts/dialog_text_button.h"
#include "ui/widget/parts/dialog_title_bar.h"
#include "ui/widget/parts/manual_timer_source.h"
#include "ui/widget/parts/percent_bar.h"

namespace {

using namespace cutloom;
using namespace exportflowtest;

// Runs whole exports through OutputController on a Flow of fakes, and drives an offscreen
// ExportProgressDialog with a timer advanced by hand. A flow test sets switches on its Flow,
// awaits exportVideo inside runFlows and then checks the steps the fakes logged, so a lost or
// swapped step shows up. The step time stays zero here, so no step logs an "end" entry. The box
// tests change a captured record and then advance the timer, which fixes the moment of each read.
// The busy state is static, shared by the controllers, so an export must release it before the
// next can run.
[[maybe_unused]] const auto* const g_qt =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("app_export_flow"));

// The first test expects 25, 2300, 2.0 and 10000 back as fps, bitRate, speed and durationMs, so a
// change here must be made there too. replaceExisting is left at its default, which the cancel
// test relies on.
OutputOption option() {
    return OutputOption{QStringLiteral("/out/v.mp4"), 1283, 721, 25, 2300, 2, 2.0, 10000};
}

TEST(ExportFlow, StepsRunInOrderAndTheFileIsRevealed) {
    Flow flow;
    std::shared_ptr<OutputController> controller = flow.controller();
    runFlows([&]() -> Task<void> {
        // The task is held, not awaited at once, so the test can act while the export is under
        // way; busy must already be set when the call returns.
        Task<void> first = controller->exportVideo(option());
        EXPECT_TRUE(OutputController::isBusy());
        // A second export while one runs is ignored.
        Flow other;
        // A separate controller on its own fakes is turned away too, because busy belongs to the
        // class and not to one controller. Its empty log shows that not even the project was
        // written.
        co_await other.controller()->exportVideo(option());
        EXPECT_TRUE(other.steps.empty());
        // The first export must be awaited before the body ends, or the checks below would see a
        // partial log.
        co_await std::move(first);
    });
    EXPECT_EQ(flow.steps,
              (std::vector<std::string>{"write", "stopPreview", "startOutput", "openDialog", "stopOutput",
                                        "startPreview", "closeDialog", "reveal /out/v.mp4"}));
    EXPECT_EQ(flow.busyAt, std::vector<bool>(flow.steps.size(), true)) << "busy until the thread has ended";
    EXPECT_FALSE(OutputController::isBusy());
    ASSERT_TRUE(flow.param);
    EXPECT_EQ(flow.param->projectText, "<project/>");
    EXPECT_EQ(flow.param->projectPath, QStringLiteral("/p/a.clw2"));
    EXPECT_EQ(flow.param->outputPath, "/out/v.mp4");
    EXPECT_EQ(flow.param->bitRate, 2300) << "kbit/s, multiplied once by the host";
    EXPECT_EQ(flow.param->fps, 25);
    EXPECT_EQ(flow.param->speed, 2.0);
    EXPECT_EQ(flow.param->durationMs, 10000);
}

// A failed export thread ends the wait by itself and shows its reason; nothing is revealed.
TEST(ExportFlow, AFailureShowsTheErrorAndRevealsNothing) {
    struct Row {
        const char* what;
        bool ready;
        std::optional<std::string> failure;
        const char* shown;
    };
    const Row rows[] = {
        {"fails while running", true, "the video encoder took no picture at frame 4",
         "error the video encoder took no picture at frame 4"},
        {"ends before it started", false, std::nullopt, "error the export thread ended before it started"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Flow flow;
        flow.startReady = row.ready;
        flow.failAtThirdPoll = row.failure;
        std::shared_ptr<OutputController> controller = flow.controller();
        runFlows([&]() -> Task<void> { co_await controller->exportVideo(option()); });
        // Guards the end() - 4 below, which would be out of range on a shorter log.
        ASSERT_GE(flow.steps.size(), 4u);
        // "closeDialog" is logged only by the closer that openDialog returned, so the box had been
        // opened in both rows, even when the start reported not ready.
        EXPECT_EQ(std::vector<std::string>(flow.steps.end() - 4, flow.steps.end()),
                  (std::vector<std::string>{"stopOutput", "startPreview", "closeDialog", row.shown}));
        EXPECT_FALSE(OutputController::isBusy());
    }
}

// A medium the export would read is gone: the user hears of it before anything starts, and nothing starts
// unless the user goes on.
TEST(ExportFlow, MissingMediaAreShownFirstAndTheExportWaitsForTheChoice) {
    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn ? "export anyway" : "cancel");
        Flow flow;
        flow.missing = QStringList{QStringLiteral("/m/a.mp4"), QStringLiteral("/m/b.png")};
        flow.goOnWithoutMissing = goOn;
        std::shared_ptr<OutputController> controller = flow.controller();
        runFlows([&]() -> Task<void> { co_await controller->exportVideo(option()); });
        ASSERT_FALSE(flow.steps.empty());
        EXPECT_EQ(flow.steps.front(), "confirm /m/a.mp4,/m/b.png");
        if (goOn) {
            EXPECT_EQ(flow.steps.back(), "reveal /out/v.mp4");
        } else {
            // The one step is the question itself: the project is not written and the preview
            // keeps running.
            EXPECT_EQ(flow.steps.size(), 1u) << "nothing after the user said no";
        }
        EXPECT_FALSE(OutputController::isBusy());
    }
}

// Done pressed before the export's end stops its thread, which reports a cancel: the user is told, nothing
// is revealed; the user's answer on replacing reaches the export thread.
TEST(ExportFlow, AStoppedExportIsToldAsCancelledAndRevealsNothing) {
    Flow flow;
    // The fake reports the cancel only after stopOutput has run, so the controller has to ask for
    // it after the stop.
    flow.cancelledByStop = true;
    OutputOption replacing = option();
    replacing.replaceExisting = true;
    std::shared_ptr<OutputController> controller = flow.controller();
    runFlows([&]() -> Task<void> { co_await controller->exportVideo(replacing); });
    EXPECT_EQ(flow.steps,
              (std::vector<std::string>{"write", "stopPreview", "startOutput", "openDialog", "stopOutput",
                                        "startPreview", "closeDialog", "cancelled"}));
    ASSERT_TRUE(flow.param);
    EXPECT_TRUE(flow.param->replaceExisting);
    Flow fresh;
    std::shared_ptr<OutputController> second = fresh.controller();
    runFlows([&]() -> Task<void> { co_await second->exportVideo(option()); });
    ASSERT_TRUE(fresh.param);
    EXPECT_FALSE(fresh.param->replaceExisting) << "no file is replaced that the user was not asked about";
}

TEST(ExportFlow, AProjectThatCannotBeWrittenExportsNothing) {
    Flow flow;
    flow.writeFails = true;
    std::shared_ptr<OutputController> controller = flow.controller();
    runFlows([&]() -> Task<void> { co_await controller->exportVideo(option()); });
    // The exception from the first step becomes the error text unchanged, quotes and comma
    // included. The preview was not stopped yet, so there is none to restart.
    EXPECT_EQ(flow.steps, (std::vector<std::string>{"write", "error a font family with \",\""}));
    EXPECT_FALSE(OutputController::isBusy());
}

TEST(ExportProgressBox, TimeTextsBarAndButtons) {
    // Window and timers are declared before the box so that they outlive it; the box is on the
    // stack and must go before its parent, which would otherwise delete it.
    EnglishWindow window;
    ManualTimerSource timers;
    OutputProgress newest{0, 1000000, 30, false};
    int doneCalls = 0, minimiseCalls = 0;
    ExportProgressDialog box(
        {[&] { ++doneCalls; }, [&] { ++minimiseCalls; }}, 10000, 30, 2.0, [&] { return newest; },
        window.get(), &timers);
    EXPECT_EQ(box.size(), QSize(500, 200));
    // 10000 ms at speed 2.0 give 5000 ms of output.
    EXPECT_EQ(box.timeText(), QStringLiteral("00:00:00.00/00:00:05.00")) << "no spaces at first";
    box.show();
    timers.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(box.timeText(), QStringLiteral("00:00:00.00/00:00:05.00")) << "a placeholder changes nothing";

    newest = OutputProgress{2500000, 5000000, 30, true};
    timers.advance(std::chrono::milliseconds(199));
    // The last read was at 200 ms, so at 399 ms the new record is still unseen; the next
    // millisecond brings it in.
    EXPECT_EQ(box.progress(), 0.0) << "read every 200 ms";
    timers.advance(std::chrono::milliseconds(1));
    // The last field counts frames, not hundredths: half a second at 30 fps is frame 15.
    EXPECT_EQ(box.timeText(), QStringLiteral("00:00:02.15 / 00:00:05.00"));
    EXPECT_DOUBLE_EQ(box.progress(), 0.5);

    newest = OutputProgress{5000000, 5000000, 30, true};
    timers.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(box.timeText(), QStringLiteral("00:00:05.00 / 00:00:05.00"));
    EXPECT_EQ(PercentBar::percentText(box.progress()), QStringLiteral("100%"));
    newest = OutputProgress{0, 1000000, 30, false};
    timers.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(box.timeText(), QStringLiteral("00:00:05.00 / 00:00:05.00")) << "stays until Done";

    QTest::mouseClick(box.backgroundButton(), Qt::LeftButton);
    EXPECT_EQ(minimiseCalls, 1);
    QTest::mouseClick(box.doneButton(), Qt::LeftButton);
    ASSERT_TRUE(box.titleBar()->closeButton());
    QTest::mouseClick(box.titleBar()->closeButton(), Qt::LeftButton);
    QTest::keyClick(&box, Qt::Key_Escape);
    // One call each from the Done button, the title bar's close button and Escape.
    EXPECT_EQ(doneCalls, 3);
    EXPECT_TRUE(box.isVisible()) << "only the owner closes the box";
    EXPECT_EQ(box.titleBar()->title(), QStringLiteral("Exporting video"));
    EXPECT_EQ(box.doneButton()->text(), QStringLiteral("Done"));
    box.accept();
}

// The frame is rounded within its second without a carry: 999 ms at 30 fps is 29.97, shown as 30
// while the seconds stay 00. For 3723040000 at 25 fps, the 40 ms left over make frame 1.
TEST(ExportProgressBox, TimeTextOfMicroseconds) {
    struct Row {
        std::int64_t usec;
        int fps;
        const char* text;
    };
    for (const Row& row :
         {Row{0, 30, "00:00:00.00"}, Row{66666667, 30, "00:01:06.20"}, Row{999000, 30, "00:00:00.30"},
          Row{5000000, 30, "00:00:05.00"}, Row{3723040000, 25, "01:02:03.01"}, Row{500000, 0, "00:00:00.00"}})
        EXPECT_EQ(ExportProgressDialog::usec2String(row.usec, row.fps), QString::fromLatin1(row.text))
            << row.usec;
}

}  // namespace
