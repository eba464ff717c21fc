/*
 * Couples a text field, two arrow buttons and a one-shot timer around one grid of valid values.
 * The field's text is the only store of the value, so reading, stepping and correcting all parse
 * it afresh. Typing and finishing an edit go through checkValue(), which reports a grid value at
 * once and leaves the text to the timer. Arrows and the Up and Down keys go through stepBy(),
 * which rewrites the text immediately.
 */
#include "custom_spin_box.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "control_colors.h"
#include "control_painting.h"
#include "control_timer.h"
#include "editor_keys.h"
#include "spin_box_arrow.h"
#include "spin_box_input_filter.h"
#include "timer_source.h"

namespace cutloom {
namespace {

constexpr std::chrono::milliseconds kCorrectionDelay(1000);

}  // namespace

CustomSpinBox::CustomSpinBox(const Options& options, QWidget* parent)
    : QWidget(parent), grid_(options.minimum, options.maximum, options.step.value_or(1), options.value) {
    field_ = new QLineEdit(QString::number(options.value), this);
    field_->setFrame(false);
    field_->setFont(controlFont(13));
    // The field is the validator's parent and deletes it.
    field_->setValidator(new SpinBoxInputFilter(grid_.minimum(), grid_.maximum(), field_));
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, QColor::fromRgba(control_colors::kInk));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor::fromRgba(control_colors::kGrey));
    field_->setPalette(palette);
    // The filter sees the field's focus loss and its Up and Down keys before the field handles
    // them.
    field_->installEventFilter(this);
    keepEditorKeys(field_);
    // textEdited, unlike textChanged, is not emitted for setText(), so corrections, steps and
    // setValue() do not come back as typing.
    connect(field_, &QLineEdit::textEdited, this, &CustomSpinBox::onTextEdited);
    connect(field_, &QLineEdit::returnPressed, this, &CustomSpinBox::finishEdit);

    up_ = new SpinBoxArrow(SpinBoxArrow::Direction::Up, this);
    down_ = new SpinBoxArrow(SpinBoxArrow::Direction::Down, this);
    for (SpinBoxArrow* arrow : {up_, down_}) {
        // The flag goes up at pointer down, before any focus change the press may cause.
        connect(arrow, &QAbstractButton::pressed, this, [this] { arrowPressed_ = true; });
        connect(arrow, &QAbstractButton::released, this, [this] { arrowPressed_ = false; });
    }
    // A button emits released before clicked, so arrowPressed_ is already down when stepBy() runs.
    connect(up_, &QAbstractButton::clicked, this, [this] { stepBy(+1); });
    connect(down_, &QAbstractButton::clicked, this, [this] { stepBy(-1); });

    auto* arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    arrows->addWidget(up_);
    arrows->addWidget(down_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 2, 0);
    row->setSpacing(2);
    row->addWidget(field_, 1);
    row->addLayout(arrows);
    // Giving the focus to the box gives it to the field.
    setFocusProxy(field_);

    correction_ =
        (options.timers ? *options.timers : TimerSource::qt()).createTimer(TimerSource::Repeat::Once);
    connect(correction_.get(), &ControlTimer::timeout, this, &CustomSpinBox::performDelayedCorrection);
    setEnabled(options.enabled);
}

CustomSpinBox::~CustomSpinBox() {
    // The field outlives this part of the box while the widget tears down: its last focus change is not an
    // edit to finish.
    field_->removeEventFilter(this);
}

int CustomSpinBox::value() const {
    // The text is parsed in 64 bits and pinned to the int limits before narrowing. The result is
    // not snapped, so during typing it can differ from the value last reported by valueChanged.
    const qint64 value = SpinBoxGrid::textValue(field_->text());
    return static_cast<int>(
        std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void CustomSpinBox::setValue(int value) {
    // A correction still pending from earlier typing would otherwise rewrite the new text if it is
    // off the grid.
    correction_->stop();
    field_->setText(QString::number(value));
}

QSize CustomSpinBox::sizeHint() const {
    return {60, 24};
}

void CustomSpinBox::onTextEdited(const QString& text) {
    emit valueChanged(checkValue(text));
}

int CustomSpinBox::checkValue(const QString& text) {
    const qint64 typed = SpinBoxGrid::textValue(text);
    // Stopping first makes the delay count from the last keystroke, and a text that has become
    // valid leaves no correction pending.
    correction_->stop();
    if (!grid_.isValid(typed)) correction_->start(kCorrectionDelay);
    return grid_.snap(typed);
}

void CustomSpinBox::performDelayedCorrection() {
    const qint64 typed = SpinBoxGrid::textValue(field_->text());
    const int corrected = grid_.snap(typed);
    // Setting the text moves the cursor to the end, so a text whose value is already right is left
    // untouched.
    if (typed != corrected) field_->setText(QString::number(corrected));
}

void CustomSpinBox::stepBy(int direction) {
    if (!isEnabled()) return;
    const qint64 current = SpinBoxGrid::textValue(field_->text());
    // The sum is formed in 64 bits because value plus step can exceed an int near its limits;
    // clamping to the range comes before the narrowing. With a maximum of 100 and a step of 5, Up
    // from 98 computes 103 and ends at 100.
    const int stepped = static_cast<int>(grid_.clamp(current + direction * qint64(grid_.step())));
    field_->setText(QString::number(stepped));
    field_->setFocus(Qt::OtherFocusReason);
    // Emitted after the text is written, so a slot that calls value() gets the stepped number.
    emit valueChanged(stepped);
}

void CustomSpinBox::finishEdit() {
    const QString text = field_->text();
    // The zero is written before the check, so it is treated like a typed one: if 0 is not valid
    // here, the snapped value is reported now and the text follows after the delay.
    if (text.isEmpty() || text == QLatin1String("-")) field_->setText(QStringLiteral("0"));
    emit editFinished(checkValue(field_->text()));
}

bool CustomSpinBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::FocusOut) {
            // A context menu of the field takes the focus only for the moment: the edit goes on.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
                if (!arrowPressed_) finishEdit();
                // The flag excuses one focus loss; the next one finishes the edit again.
                arrowPressed_ = false;
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                stepBy(key == Qt::Key_Up ? +1 : -1);
                // Consuming the key keeps the field from handling it as well.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace cutloom
