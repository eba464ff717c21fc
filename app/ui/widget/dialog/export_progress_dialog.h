#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "render/export_progress.h"
#include "ui/widget/parts/framed_dialog.h"

class QLabel;

namespace cutloom {

class ControlTimer;
class DialogTextButton;
class DialogTitleBar;
class PercentBar;
class TimerSource;

// The box that follows an export: 500 x 200, a title row with the cross, the time text ("HH:MM:SS.FF / ..."),
// a percentage bar and the buttons "Running in the background" and "Done". While shown it reads the newest
// progress record every 200 ms; placeholder records (not running) change nothing, so a finished export stays
// at its full time and 100 % until the user presses "Done" or the cross. The box never closes itself: "Done",
// the cross and Esc call the done callback, and the owner (the output controller) closes it once the export
// thread has ended. While shown, the parent's window is dimmed by black at alpha 128. GUI thread only.
class ExportProgressDialog : public FramedDialog {
    Q_OBJECT

  public:
    using ProgressSource = std::function<OutputProgress()>;

    struct Callbacks {
        std::function<void()> done;      // "Done", the cross, Esc
        std::function<void()> minimise;  // "Running in the background"
    };

    // durationMs, fps and speed give the first text "00:00:00.00/" + the output's length (no spaces, until
    // the first running record). timers: where the poll timer comes from; null means Qt's timers.
    ExportProgressDialog(Callbacks callbacks, std::int64_t durationMs, int fps, double speed,
                         ProgressSource progress, QWidget* parent, TimerSource* timers = nullptr);
    ~ExportProgressDialog() override;

    QString timeText() const;
    double progress() const;
    DialogTitleBar* titleBar() const { return titleBar_; }
    DialogTextButton* backgroundButton() const { return background_; }
    DialogTextButton* doneButton() const { return done_; }
    PercentBar* bar() const { return bar_; }

    // "HH:MM:SS.FF": whole hours, minutes and seconds of the microseconds, then the nearest frame of the
    // millisecond within its second (999 ms at 30 fps gives 30); at least two digits each.
    static QString usec2String(std::int64_t usec, int fps);

  public slots:
    // Esc: the done callback; the box stays until its owner closes it.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void poll();

    Callbacks callbacks_;
    ProgressSource progressSource_;
    DialogTitleBar* titleBar_ = nullptr;
    QLabel* time_ = nullptr;
    PercentBar* bar_ = nullptr;
    DialogTextButton* background_ = nullptr;
    DialogTextButton* done_ = nullptr;
    std::unique_ptr<ControlTimer> progressTimer_;
    QPointer<QWidget> dimmer_;  // over the parent's window while shown
};

}  // namespace cutloom
