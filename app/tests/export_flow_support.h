#pragma once

// Shared pieces of the tests of the export command's flow and its progress box: fakes of the layers around
// the flow that log each step (optionally taking time), a loop that runs flows to their end, and a shown
// window with the English texts as the box's parent.
#include <gtest/gtest.h>

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "controller/output_controller.h"
#include "locale_id.h"
#include "localization_scope.h"
#include "message_registry.h"
#include "support/loop_runner.h"

namespace exportflowtest {

using cutloom::ExportParam;
using cutloom::OutputController;
using cutloom::OutputOption;
using embedder::Task;

// Fakes that log each step and whether the flow was busy at it. The box's done is pressed at the third poll,
// or the thread "fails" there (failAtThirdPoll); a teardown failure (when not empty) appears only once the
// thread was stopped. With a step time, each awaited step takes that long and logs its end as "<step> end".
struct Flow {
    std::chrono::milliseconds stepTime{0};
    bool startReady = true;
    bool writeFails = false;
    std::optional<std::string> failAtThirdPoll;
    std::string teardownFailure;  // empty: none
    QStringList missing;          // media the export cannot read
    bool goOnWithoutMissing = false;
    bool cancelledByStop = false;  // the thread reports a cancel once it was stopped

    std::vector<std::string> steps;
    std::vector<bool> busyAt;  // OutputController::isBusy() at each step
    std::optional<ExportParam> param;
    std::function<void()> done;
    int polls = 0;
    bool stopped = false;
    std::optional<std::string> failure;

    void log(std::string step) {
        steps.push_back(std::move(step));
        busyAt.push_back(OutputController::isBusy());
    }
    Task<void> step(std::string name) {
        log(name);
        if (stepTime.count() == 0) co_return;
        const bool slept = co_await embedder::sleepFor(stepTime);
        static_cast<void>(slept);
        log(name + " end");
    }

    std::shared_ptr<OutputController> controller() {
        OutputController::Services s;
        s.writeProject = [this] {
            log("write");
            if (writeFails) throw std::runtime_error("a font family with \",\"");
            return std::string("<project/>");
        };
        s.baseParam = [] {
            ExportParam p;
            p.projectPath = QStringLiteral("/p/a.clw2");
            return p;
        };
        s.stopPreview = [this] { return step("stopPreview"); };
        s.startOutput = [this](ExportParam p) -> Task<bool> {
            co_await step("startOutput");
            param = std::move(p);
            co_return startReady;
        };
        s.outputFailure = [this]() -> std::optional<std::string> {
            if (stopped && !teardownFailure.empty()) return teardownFailure;
            if ((done || !startReady) && !stopped) {
                ++polls;
                if (polls == 3 && failAtThirdPoll) failure = failAtThirdPoll;
                if (polls == 3 && !failAtThirdPoll) done();
            }
            return failure;
        };
        s.stopOutput = [this]() -> Task<void> {
            co_await step("stopOutput");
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
        s.missingMedia = [this] { return missing; };
        s.confirmMissing = [this](QStringList shown) -> Task<bool> {
            co_await step("confirm " + shown.join(QLatin1Char(',')).toStdString());
            co_return goOnWithoutMissing;
        };
        s.outputCancelled = [this] { return stopped && cancelledByStop; };
        s.showCancelled = [this] { log("cancelled"); };
        return std::make_shared<OutputController>(std::move(s));
    }
};

// A coroutine function, not a capturing lambda: its parameters live in its frame across the waits.
inline Task<void> driveThenFinish(const std::function<Task<void>()>* body,
                                  embedder::testing::LoopRunner* runner) {
    co_await (*body)();
    runner->finish();
}

// Runs the body on a loop of its own until it ends; false (and a failure) when it did not.
inline bool runFlows(const std::function<Task<void>()>& body) {
    embedder::testing::LoopRunner runner;
    std::optional<Task<void>> task;
    const bool ended = runner.run([&] { task.emplace(driveThenFinish(&body, &runner)); });
    EXPECT_TRUE(ended) << "the flow did not end";
    return ended;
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

}  // namespace exportflowtest
