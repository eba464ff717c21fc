/*
 * Builds a message box from its options and reports one optional result. A button stores its
 * result and then closes the box, while the other ways out go through reject(), which clears the
 * result. Both paths meet in done(), which closes the box first and then emits the answer, so the
 * result must be settled before done() runs. The constructor also measures the message once to
 * choose between a centred line and a wrapped layout.
 */
#include "message_dialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "control_colors.h"
#include "control_painting.h"
#include "dialog_text_button.h"
#include "dialog_title_bar.h"

namespace cutloom {
namespace {

constexpr int kTitleHeight = 30;
constexpr int kSignSize = 30;
constexpr int kBarHeight = 50;
constexpr int kButtonGap = 10;
// A message at least this much narrower than the box fits one centred line beside the sign.
constexpr int kOneLineAllowance = 50;

class SignView final : public QWidget {
  public:
    explicit SignView(QWidget* parent)
        : QWidget(parent), sign_(warningSign(QColor::fromRgba(control_colors::kBlue))) {
        setFixedSize(kSignSize, kSignSize);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawPicture(painter, rect(), sign_);
    }

  private:
    QImage sign_;
};

class ButtonBar final : public QWidget {
  public:
    explicit ButtonBar(QWidget* parent) : QWidget(parent) { setFixedHeight(kBarHeight); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(control_colors::kBar));
        painter.setPen(QColor::fromRgba(control_colors::kHairline));
        painter.drawLine(0, 0, width() - 1, 0);
    }
};

// The width of the message set as one line: its widest line, since a line break always breaks.
int oneLineWidth(const QFontMetrics& metrics, const QString& message) {
    int widest = 0;
    // An explicit line break splits the measurement, so two short lines count as the wider one and
    // not as their sum. An empty message gives one empty part and the width 0.
    for (const QString& line : message.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

}  // namespace

MessageDialog::MessageDialog(const Options& options, QWidget* parent) : FramedDialog(options.size, parent) {
    setWindowTitle(options.title);
    auto* column = new QVBoxLayout(this);
    // The 1 px margin keeps the child widgets off the border that the base class paints.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    titleBar_ = new DialogTitleBar(options.title, kTitleHeight, DialogTitleBar::CloseButton::Shown, this);
    connect(titleBar_, &DialogTitleBar::closeRequested, this, &MessageDialog::reject);
    column->addWidget(titleBar_);

    auto* area = new QWidget(this);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    sign_ = new SignView(area);
    message_ = new QLabel(area);
    // Plain text shows characters such as < and & in a message as they are, instead of reading
    // them as markup.
    message_->setTextFormat(Qt::PlainText);
    message_->setFont(controlFont(12));
    QPalette palette = message_->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    message_->setPalette(palette);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    message_->setText(options.message);
    // Measured after setFont(), since the metrics must be those of the font shown. In a box 320
    // wide the limit is 270: a message of 269 px stays on one line, one of 270 px wraps.
    wraps_ =
        oneLineWidth(message_->fontMetrics(), options.message) >= options.size.width() - kOneLineAllowance;
    if (wraps_) {
        message_->setWordWrap(true);
        row->addWidget(sign_, 0, Qt::AlignVCenter);
        row->addWidget(message_, 1);
    } else {
        // Equal stretches on both sides keep the sign and the message together in the middle.
        row->addStretch(1);
        row->addWidget(sign_, 0, Qt::AlignVCenter);
        row->addWidget(message_, 0, Qt::AlignVCenter);
        row->addStretch(1);
    }
    column->addWidget(area, 1);

    auto* bar = new ButtonBar(this);
    auto* buttonRow = new QHBoxLayout(bar);
    buttonRow->setContentsMargins(10, 10, 10, 10);
    buttonRow->setSpacing(kButtonGap);
    // Start gets only the stretch after the buttons, End only the one before them, and Center
    // both, which share the free space equally.
    if (options.alignment != ButtonAlignment::Start) buttonRow->addStretch(1);
    for (const Button& entry : options.buttons) {
        auto* button = new DialogTextButton(entry.label, bar);
        // Copied because the entry belongs to the caller's options, which may be gone by the time
        // the button is clicked.
        const int result = entry.result;
        connect(button, &QPushButton::clicked, this, [this, result] { answerWith(result); });
        buttonRow->addWidget(button);
        buttons_.append(button);
    }
    if (options.alignment != ButtonAlignment::End) buttonRow->addStretch(1);
    column->addWidget(bar);
}

std::optional<int> MessageDialog::ask(QWidget* parent, const Options& options) {
    MessageDialog box(options, parent);
    // Returns only after the box has closed, so the answer read next is final.
    box.exec();
    return box.answer();
}

void MessageDialog::answerWith(int result) {
    answer_ = result;
    done(QDialog::Accepted);
}

void MessageDialog::reject() {
    answer_.reset();
    // The base class calls the virtual done(), so a refusal also emits answered(), with no value.
    QDialog::reject();
}

void MessageDialog::done(int code) {
    QDialog::done(code);
    emit answered(answer_);
}

}  // namespace cutloom
