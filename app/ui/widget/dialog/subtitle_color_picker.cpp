/*
 * Wraps Qt's colour dialog, embedded as an ordinary child widget, in a framed dialog with its own
 * title and button row. The chooser's change signal is forwarded directly to colorChanged, so a
 * caller learns the colour while the user is still picking; confirmed carries no colour and only
 * marks the last one as accepted. The dialog's height follows from its content once the layout is
 * filled.
 */
#include "ui/widget/dialog/subtitle_color_picker.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "l10n.h"
#include "ui/widget/dialog/dialog_divider.h"
#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"

namespace cutloom {
namespace {

namespace colors = control_colors;

constexpr int kTitleHeight = 34;
constexpr int kWidth = 560;

// A white button at least 90 x 32 with a 1 px outline in its colour and 12 px text of the same colour; the
// ground turns light grey while hovered and a little darker while pressed.
class OutlineButton final : public QPushButton {
  public:
    OutlineButton(const QString& text, QColor ink, QWidget* parent) : QPushButton(text, parent), ink_(ink) {
        setFont(controlFont(12));
        setAttribute(Qt::WA_Hover);
        // Without auto-default, Enter pressed elsewhere in the dialog does not click OK or Cancel.
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        // The text gets 24 px of room in all: an 80 px text gives 104, a 50 px text stays at the
        // minimum of 90.
        return QSize(std::max(90, QFontMetrics(font()).horizontalAdvance(text()) + 24), 32);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor ground = Qt::white;
        if (isDown()) {
            ground = QColor(0xe6, 0xe6, 0xe6);
        } else if (underMouse()) {
            ground = QColor::fromRgba(colors::kRow);
        }
        painter.fillRect(rect(), ground);
        painter.setPen(ink_);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) paintFocusFrame(painter, rect().adjusted(2, 2, -2, -2));
    }

  private:
    QColor ink_;
};

}  // namespace

SubtitleColorPicker::SubtitleColorPicker(QColor start, QWidget* parent)
    : FramedDialog(QSize(kWidth, 1), parent) {
    const intl::S& s = intl::S::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    title_ = new QLabel(s.chooseColor(), this);
    title_->setFont(controlFont(14));
    title_->setFixedHeight(kTitleHeight);
    title_->setContentsMargins(12, 0, 12, 0);
    column->addWidget(title_);
    column->addWidget(new DialogDivider(this));

    // The toolkit's chooser as a plain child, without its own buttons: OK and Cancel are ours.
    chooser_ = new QColorDialog(start, this);
    // The widget flag turns the top-level dialog into a child the layout can hold; a native
    // chooser could not be embedded, hence the option below.
    chooser_->setWindowFlags(Qt::Widget);
    chooser_->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    chooser_->setCurrentColor(start);
    // Connected after the start colour is set, so that setting it is not reported as a change.
    connect(chooser_, &QColorDialog::currentColorChanged, this, &SubtitleColorPicker::colorChanged);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 8);
    body->addWidget(chooser_);
    column->addLayout(body);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 4, 12, 12);
    buttons->setSpacing(16);
    buttons->addStretch(1);
    ok_ = new OutlineButton(s.confirm(), QColor::fromRgba(colors::kBlue), this);
    cancel_ = new OutlineButton(s.cancel(), QColor::fromRgba(colors::kGrey), this);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    column->addLayout(buttons);
    // confirmed goes out before accept(), so directly connected receivers run while the dialog is
    // still open.
    connect(ok_, &QAbstractButton::clicked, this, [this] {
        emit confirmed();
        accept();
    });
    connect(cancel_, &QAbstractButton::clicked, this, &SubtitleColorPicker::reject);

    // Replaces the placeholder height of 1 given to the base; the column must be complete by now
    // for its hint to cover every row.
    setFixedSize(kWidth, column->sizeHint().height());
}

}  // namespace cutloom
