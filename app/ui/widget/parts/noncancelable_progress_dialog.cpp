/*
 * Shows a message and a bar that a periodic timer refreshes from the caller's progress function.
 * Showing the dialog starts the timer and hiding it stops the timer, so the function is polled
 * only in between. Requests to close are swallowed in two places, reject() and closeEvent(), and
 * both are needed to keep the box up until its owner ends it.
 */
#include "noncancelable_progress_dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "control_colors.h"
#include "control_painting.h"
#include "dialog_title_bar.h"
#include "percent_bar.h"
#include "timer_source.h"

namespace cutloom {
namespace {

constexpr QSize kSize(360, 160);
constexpr int kTitleHeight = 32;
constexpr std::chrono::milliseconds kPollInterval(500);

}  // namespace

NoncancelableProgressDialog::NoncancelableProgressDialog(const QString& title, const QString& message,
                                                         ProgressSource progress, QWidget* parent,
                                                         TimerSource* timers)
    : FramedDialog(kSize, parent), progressSource_(std::move(progress)) {
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    titleBar_ = new DialogTitleBar(title, kTitleHeight, DialogTitleBar::CloseButton::None, this);
    column->addWidget(titleBar_);

    // The message and the bar spaced evenly over the rest of the box.
    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 0, 20, 0);
    body->setSpacing(0);
    message_ = new QLabel(this);
    message_->setTextFormat(Qt::PlainText);
    message_->setFont(controlFont(12));
    QPalette palette = message_->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(control_colors::kInk));
    message_->setPalette(palette);
    message_->setText(message);
    bar_ = new PercentBar(this);
    body->addStretch(1);
    body->addWidget(message_);
    body->addStretch(1);
    body->addWidget(bar_);
    body->addStretch(1);
    column->addLayout(body, 1);

    // A given source lets the caller drive the polling, for example by stepping a
    // ManualTimerSource.
    progressTimer_ = (timers ? *timers : TimerSource::qt()).createTimer(TimerSource::Repeat::Periodic);
    connect(progressTimer_.get(), &ControlTimer::timeout, this, &NoncancelableProgressDialog::poll);
}

// Defined here because the header only forward-declares ControlTimer, and the unique_ptr needs the
// complete type to delete it.
NoncancelableProgressDialog::~NoncancelableProgressDialog() = default;

double NoncancelableProgressDialog::progress() const {
    return bar_->progress();
}

// QDialog sends Esc here, and its own version would hide the box. accept() goes straight to
// done(), so the owner is not blocked.
void NoncancelableProgressDialog::reject() {}

void NoncancelableProgressDialog::showEvent(QShowEvent* event) {
    FramedDialog::showEvent(event);
    // The first read comes one interval after showing, at 500 ms, and the next at 1000 ms.
    progressTimer_->start(kPollInterval);
}

void NoncancelableProgressDialog::hideEvent(QHideEvent* event) {
    progressTimer_->stop();
    FramedDialog::hideEvent(event);
}

void NoncancelableProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void NoncancelableProgressDialog::poll() {
    // Calling an empty std::function would throw; without a source the bar simply stays at 0%.
    if (progressSource_) bar_->setProgress(progressSource_());
}

}  // namespace cutloom
