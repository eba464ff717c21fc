/*
 * Shows unwrapped text in a scroll area without visible bars and keeps its end in view. Changes of
 * text, font or colour, and showing the widget, start a one-shot timer whose timeout scrolls to
 * the far right. The wheel moves the text sideways through the hidden horizontal bar, until the
 * next such jump.
 */
#include "scroll_text_widget.h"

#include <QLabel>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

#include "control_timer.h"
#include "timer_source.h"

namespace cutloom {
namespace {

constexpr std::chrono::milliseconds kJumpDelay(100);

}  // namespace

ScrollTextWidget::ScrollTextWidget(const QString& text, QWidget* parent, TimerSource* timers)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the label fill the viewport when the text is short; longer text keeps its own width,
    // which gives the bar its range.
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);

    label_ = new QLabel;
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(false);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label_->setAutoFillBackground(false);
    label_->setText(text);
    setWidget(label_);

    jump_ = (timers ? *timers : TimerSource::qt()).createTimer(TimerSource::Repeat::Once);
    connect(jump_.get(), &ControlTimer::timeout, this, &ScrollTextWidget::jumpToEnd);
}

ScrollTextWidget::~ScrollTextWidget() = default;

void ScrollTextWidget::setText(const QString& text) {
    label_->setText(text);
    scheduleJump();
}

QString ScrollTextWidget::text() const {
    return label_->text();
}

void ScrollTextWidget::setTextFont(const QFont& font) {
    label_->setFont(font);
    scheduleJump();
}

void ScrollTextWidget::setTextColor(const QColor& color) {
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, color);
    label_->setPalette(palette);
    scheduleJump();
}

QSize ScrollTextWidget::sizeHint() const {
    return {200, label_->sizeHint().height()};
}

void ScrollTextWidget::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    scheduleJump();
}

void ScrollTextWidget::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = horizontalScrollBar();
    const QPoint delta = event->angleDelta();
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    // With nothing to scroll the event is ignored, so a parent widget can use it.
    if (bar->maximum() == 0 || step == 0) return event->ignore();
    // A wheel step of 120 moves 60 px towards the start, -120 as far towards the end; setValue()
    // stops at both limits.
    bar->setValue(bar->value() - step / 2);
    event->accept();
}

void ScrollTextWidget::scheduleJump() {
    // The wait lets the layout catch up, since the bar's maximum is still the old one right after
    // a change.
    jump_->start(kJumpDelay);
}

void ScrollTextWidget::jumpToEnd() {
    // The maximum is read only now, and is 0 when the text fits.
    horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
}

}  // namespace cutloom
