#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "framed_dialog.h"

class QLabel;

namespace cutloom {

class ControlTimer;
class DialogTitleBar;
class PercentBar;
class TimerSource;

// The box shown while an operation that must not be interrupted runs (loading, saving, archiving): 360 x
// 160, a title row without a close button, the message and a percentage bar. While shown it reads the
// progress source every 500 ms (0% until the first read). The user cannot close it: it has no button, and
// Esc and the window manager's close are refused. Its owner ends it with accept() (or done()) when the
// operation ends. GUI thread only.
class NoncancelableProgressDialog : public FramedDialog {
    Q_OBJECT

  public:
    // A fraction from 0 to 1, read on the GUI thread.
    using ProgressSource = std::function<double()>;

    // timers: where the poll timer comes from; null means Qt's timers.
    NoncancelableProgressDialog(const QString& title, const QString& message, ProgressSource progress,
                                QWidget* parent, TimerSource* timers = nullptr);
    ~NoncancelableProgressDialog() override;

    // The progress last read.
    double progress() const;

    DialogTitleBar* titleBar() const { return titleBar_; }
    PercentBar* bar() const { return bar_; }

  public slots:
    // Refused: only the owner ends the dialog.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void poll();

    ProgressSource progressSource_;
    DialogTitleBar* titleBar_ = nullptr;
    QLabel* message_ = nullptr;
    PercentBar* bar_ = nullptr;
    std::unique_ptr<ControlTimer> progressTimer_;
};

}  // namespace cutloom
