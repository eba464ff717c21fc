/*
 * Paints a QR code on a translucent, frameless modal box and closes it through a small cross
 * button. The constructor picks the link and encodes it once; each repaint then draws that stored
 * code into codeArea(). The position is worked out on showing, from where the parent's window is
 * at that moment.
 */
#include "qr_code_dialog.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "ui/widget/dialog/project_links.h"
#include "ui/widget/parts/control_colors.h"

namespace cutloom {
namespace {

constexpr QSize kSize(340, 320);
constexpr QColor kGround(0xe5, 0xe5, 0xe5, 204);  // light grey at 80 %
constexpr int kCloseSide = 25;
constexpr int kCrossSize = 20;
constexpr int kCloseMarginX = 5;
constexpr int kCloseMarginY = 8;

// The white cross on a 25 x 25 button, red while the pointer is over it.
class CrossButton final : public QAbstractButton {
  public:
    explicit CrossButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(kCloseSide, kCloseSide);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) painter.fillRect(rect(), QColor::fromRgba(control_colors::kCloseRed));
        // QRect::center() of the 25 px button is (12, 12); taking off 9.5 puts the 20 px square at
        // 2.5 to 22.5, evenly centred, and the inset of 5 leaves strokes from 7.5 to 17.5.
        const QRectF cross =
            QRectF(0, 0, kCrossSize, kCrossSize)
                .translated(rect().center() - QPointF(kCrossSize / 2.0 - 0.5, kCrossSize / 2.0 - 0.5));
        const QRectF inner = cross.adjusted(5, 5, -5, -5);
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(inner.topLeft(), inner.bottomRight());
        painter.drawLine(inner.topRight(), inner.bottomLeft());
    }
};

}  // namespace

// link_ is declared before code_ and so is set first, which the encoding relies on; keep the
// members in that order.
QrCodeDialog::QrCodeDialog(QWidget* parent, const QByteArray& link)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      link_(link.isEmpty() ? QByteArray(project_links::kFollow) : link),
      code_(QrCode::encode(link_, QrCode::Level::Medium)) {
    setModal(true);
    setFixedSize(kSize);
    setAttribute(Qt::WA_TranslucentBackground);
    close_ = new CrossButton(this);
    close_->move(width() - kCloseMarginX - kCloseSide, kCloseMarginY);
    connect(close_, &QAbstractButton::clicked, this, &QrCodeDialog::reject);
}

QRect QrCodeDialog::codeArea() const {
    return QRect((width() - kCodeSide) / 2, (height() - kCodeSide) / 2, kCodeSide, kCodeSide);
}

void QrCodeDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode stores the grey with its own alpha instead of blending it; the opaque white and
    // the code are then drawn in the normal mode.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), kGround);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(codeArea(), Qt::white);
    if (code_) code_->paint(painter, codeArea());
}

void QrCodeDialog::showEvent(QShowEvent* event) {
    QRect area;
    if (parentWidget()) {
        area = parentWidget()->window()->frameGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    // With neither a parent nor a screen the area stays invalid and the dialog is not moved.
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(event);
}

}  // namespace cutloom
