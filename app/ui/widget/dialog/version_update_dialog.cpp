/*
 * Shows a version text and offers to open the project's download page in the browser. The
 * constructor does the whole setup: a title bar, a divider and a body in which stretches place the
 * message and the two buttons. The signals connected there end the dialog, with accept() after the
 * page has been requested and reject() for Cancel or the title bar's close button. The widgets are
 * children of the dialog, so the stored pointers are for access and own nothing.
 */
#include "version_update_dialog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "l10n.h"
#include "ui/widget/dialog/dialog_divider.h"
#include "ui/widget/dialog/project_links.h"
#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"
#include "ui/widget/parts/dialog_title_bar.h"

namespace cutloom {
namespace {

namespace colors = control_colors;

constexpr QSize kSize(360, 150);
constexpr int kTitleHeight = 30;

// A rectangular button at least 90 x 35 with 12 px dark text: white with a light grey frame, a grey ground
// and frame while hovered, a lighter grey ground while pressed.
class FramedTextButton final : public QPushButton {
  public:
    FramedTextButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
        setFont(controlFont(12));
        // Brings a repaint when the pointer enters or leaves; the hovered look depends on it.
        setAttribute(Qt::WA_Hover);
        // Keeps QDialog from taking one of these buttons as its default for Enter, as it may with
        // auto-default buttons.
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        // The 24 pixels of padding are already in textWidth: a text 50 wide gives 74 and is raised
        // to 90, one 80 wide gives 104.
        const int textWidth = QFontMetrics(font()).horizontalAdvance(text()) + 24;
        return QSize(std::max(90, textWidth), 35);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor ground = Qt::white;
        QColor frame(0xdd, 0xdd, 0xdd);
        // Tested before the hover, since a button pressed with the mouse is also under it and
        // would otherwise never show the pressed look.
        if (isDown()) {
            ground = QColor(0xee, 0xee, 0xee);
            frame = QColor(0xbb, 0xbb, 0xbb);
        } else if (underMouse()) {
            ground = QColor(0xe0, 0xe0, 0xe0);
            frame = QColor(0xbb, 0xbb, 0xbb);
        }
        painter.fillRect(rect(), ground);
        painter.setPen(frame);
        // drawRect() with a one-pixel pen reaches one pixel past the given width and height, so
        // both are reduced by 1 to keep the right and bottom lines inside the button.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setPen(QColor::fromRgba(colors::kInk));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) paintFocusFrame(painter, rect().adjusted(2, 2, -2, -2));
    }
};

}  // namespace

VersionUpdateDialog::VersionUpdateDialog(const QString& version, QWidget* parent)
    : FramedDialog(kSize, parent) {
    const intl::S& s = intl::S::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    titleBar_ = new DialogTitleBar(s.version_current(version), kTitleHeight,
                                   DialogTitleBar::CloseButton::Shown, this);
    connect(titleBar_, &DialogTitleBar::closeRequested, this, &VersionUpdateDialog::reject);
    column->addWidget(titleBar_);
    column->addWidget(new DialogDivider(this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 0);
    body->setSpacing(0);
    column->addLayout(body, 1);
    // This stretch, the one after the message and the one after the buttons share the spare height
    // equally: 60 spare pixels become three gaps of 20.
    body->addStretch(1);
    message_ = new QLabel(s.version_updated(version), this);
    message_->setTextFormat(Qt::PlainText);
    message_->setFont(controlFont(13));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    body->addWidget(message_);
    body->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(13);
    buttons->addStretch(1);
    ok_ = new FramedTextButton(s.confirm(), this);
    cancel_ = new FramedTextButton(s.cancel(), this);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    body->addLayout(buttons);
    body->addStretch(1);

    connect(ok_, &QAbstractButton::clicked, this, [this] {
        // An address that cannot be opened is not reported; the dialog closes as usual.
        QDesktopServices::openUrl(QUrl(QString::fromLatin1(project_links::kDownload)));
        accept();
    });
    connect(cancel_, &QAbstractButton::clicked, this, &VersionUpdateDialog::reject);
}

}  // namespace cutloom
