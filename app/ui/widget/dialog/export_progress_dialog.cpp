/*
 * Follows a running export by polling a progress source on a timer, and passes the user's choices
 * on to two callbacks. The constructor lays out the widgets and creates the timer without starting
 * it; showing the box starts it and dims the parent's window, and hiding undoes both. The button,
 * the cross, reject() and a window close all end in the same done callback, and none of them hides
 * the box here.
 */
#include "ui/widget/dialog/export_progress_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "l10n.h"
#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"
#include "ui/widget/parts/dialog_text_button.h"
#include "ui/widget/parts/dialog_title_bar.h"
#include "ui/widget/parts/percent_bar.h"
#include "ui/widget/parts/timer_source.h"

namespace cutloom {
namespace {

constexpr QSize kSize(500, 200);
constexpr int kTitleHeight = 32;
constexpr QSize kButtonSize(90, 35);
constexpr std::chrono::milliseconds kPollInterval(200);

QString twoDigits(std::int64_t value) {
    // Pads to two digits but never cuts: 7 gives 07, 123 stays 123.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString ExportProgressDialog::usec2String(std::int64_t usec, int fps) {
    const std::int64_t hours = usec / 3600000000;
    const std::int64_t minutes = usec / 60000000 % 60;
    const std::int64_t seconds = usec / 1000000 % 60;
    // At 30 fps a frame lasts 33.3 ms, so 3725500000 microseconds leave 500 ms, which is frame 15,
    // and the text is 01:02:05.15. A frame rate of zero or less gives frame 0 instead of a
    // division by zero.
    const std::int64_t frame =
        fps > 0 ? std::llround(static_cast<double>(usec / 1000 % 1000) / (1000.0 / fps)) : 0;
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds) +
           QLatin1Char('.') + twoDigits(frame);
}

ExportProgressDialog::ExportProgressDialog(Callbacks callbacks, std::int64_t durationMs, int fps,
                                           double speed, ProgressSource progress, QWidget* parent,
                                           TimerSource* timers)
    : FramedDialog(kSize, parent), callbacks_(std::move(callbacks)), progressSource_(std::move(progress)) {
    const intl::S& s = intl::S::of(this);
    setWindowTitle(s.exportMV());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    titleBar_ = new DialogTitleBar(s.exportMV(), kTitleHeight, DialogTitleBar::CloseButton::Shown, this);
    connect(titleBar_, &DialogTitleBar::closeRequested, this, [this] {
        if (callbacks_.done) callbacks_.done();
    });
    column->addWidget(titleBar_);

    QPalette ink = palette();
    ink.setColor(QPalette::WindowText, QColor::fromRgba(control_colors::kInk));
    auto* timeRow = new QHBoxLayout;
    auto* label = new QLabel(s.exportTime(), this);
    time_ = new QLabel(this);
    for (QLabel* text : {label, time_}) {
        text->setTextFormat(Qt::PlainText);
        text->setFont(controlFont(12));
        text->setPalette(ink);
    }
    // A speed of zero or less counts as 1, which keeps the division below valid. At speed 2 a
    // project of 10000 ms gives 5000000 microseconds, shown as 00:00:05.00.
    const double safeSpeed = speed > 0 ? speed : 1.0;
    const auto total =
        static_cast<std::int64_t>(std::llround(static_cast<double>(durationMs) * 1000.0 / safeSpeed));
    time_->setText(QStringLiteral("00:00:00.00/") + usec2String(total, fps));
    timeRow->addWidget(label);
    timeRow->addSpacing(6);
    timeRow->addWidget(time_, 1);
    bar_ = new PercentBar(this);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(13);
    background_ = new DialogTextButton(s.backRunning(), this);
    done_ = new DialogTextButton(s.complete(), this);
    done_->setLook(DialogTextButton::Look::Filled);
    // 90 x 35, or wider for a label that needs it (the English "Running in the background").
    for (DialogTextButton* button : {background_, done_})
        button->setFixedSize(std::max(kButtonSize.width(), button->sizeHint().width()), kButtonSize.height());
    connect(background_, &QPushButton::clicked, this, [this] {
        if (callbacks_.minimise) callbacks_.minimise();
    });
    connect(done_, &QPushButton::clicked, this, [this] {
        if (callbacks_.done) callbacks_.done();
    });
    buttons->addStretch(1);
    buttons->addWidget(background_);
    buttons->addWidget(done_);
    buttons->addStretch(1);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 0, 20, 0);
    body->setSpacing(0);
    body->addStretch(1);
    body->addLayout(timeRow);
    body->addStretch(1);
    body->addWidget(bar_);
    body->addStretch(1);
    body->addLayout(buttons);
    body->addStretch(1);
    column->addLayout(body, 1);

    progressTimer_ = (timers ? *timers : TimerSource::qt()).createTimer(TimerSource::Repeat::Periodic);
    connect(progressTimer_.get(), &ControlTimer::timeout, this, &ExportProgressDialog::poll);
}

ExportProgressDialog::~ExportProgressDialog() {
    // The dimmer is a child of the parent's window, not of this box, so Qt would not delete it
    // along with the box. The pointer is null if that window went first, and deleting null does
    // nothing.
    delete dimmer_.data();
}

QString ExportProgressDialog::timeText() const {
    return time_->text();
}

double ExportProgressDialog::progress() const {
    return bar_->progress();
}

void ExportProgressDialog::reject() {
    if (callbacks_.done) callbacks_.done();
}

void ExportProgressDialog::showEvent(QShowEvent* event) {
    FramedDialog::showEvent(event);
    // A repeated show without a hide in between keeps the existing dimmer, so two layers of black
    // never stack up.
    if (parentWidget() && !dimmer_) {
        QWidget* window = parentWidget()->window();
        dimmer_ = new QWidget(window);
        dimmer_->setAttribute(Qt::WA_TransparentForMouseEvents);
        dimmer_->setAutoFillBackground(true);
        QPalette dim = dimmer_->palette();
        dim.setColor(QPalette::Window, QColor(0, 0, 0, 128));
        dimmer_->setPalette(dim);
        dimmer_->setGeometry(window->rect());
        dimmer_->show();
        dimmer_->raise();
    }
    progressTimer_->start(kPollInterval);
}

void ExportProgressDialog::hideEvent(QHideEvent* event) {
    progressTimer_->stop();
    // The guarded pointer turns null with this delete, which lets the next show build a new
    // dimmer.
    delete dimmer_.data();
    FramedDialog::hideEvent(event);
}

// The window manager's close acts like the cross; the owner closes the box.
void ExportProgressDialog::closeEvent(QCloseEvent* event) {
    // An accepted close event would hide the box before its owner has decided.
    event->ignore();
    if (callbacks_.done) callbacks_.done();
}

void ExportProgressDialog::poll() {
    if (!progressSource_) return;
    // Text and bar are both filled from this one record, so they cannot show different moments.
    const OutputProgress record = progressSource_();
    if (!record.running) return;
    time_->setText(usec2String(record.pts, record.fps) + QStringLiteral(" / ") +
                   usec2String(record.total, record.fps));
    // A pts of 2500000 out of 10000000 gives 0.25. The clamp holds the bar at 1 when pts runs past
    // the total, and a total of zero gives 0 rather than a division by zero.
    const double fraction =
        record.total > 0
            ? std::clamp(static_cast<double>(record.pts) / static_cast<double>(record.total), 0.0, 1.0)
            : 0.0;
    bar_->setProgress(fraction);
    update();
}

}  // namespace cutloom
