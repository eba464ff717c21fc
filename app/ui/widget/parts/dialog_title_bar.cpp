/*
 * Builds a dialog's title row from an icon, a stretching label and an optional close button. The
 * bar closes nothing itself: a click on the button is passed on as closeRequested() for the owner
 * to act on. The label holds the title text, so setTitle() and title() go straight to it.
 */
#include "dialog_title_bar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "control_colors.h"
#include "control_painting.h"

namespace cutloom {
namespace {

constexpr int kIconSize = 18;
constexpr int kCloseSize = 30;
constexpr int kCloseSignSize = 20;

// Loads its picture once at construction, so a repaint only draws it.
class TitleIcon final : public QWidget {
  public:
    explicit TitleIcon(QWidget* parent)
        : QWidget(parent), picture_(loadControlPicture(QStringLiteral("assets/images/icon.png"))) {
        setFixedSize(kIconSize, kIconSize);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawPicture(painter, rect(), picture_);
    }

  private:
    QImage picture_;
};

class CloseSignButton final : public QAbstractButton {
  public:
    explicit CloseSignButton(QWidget* parent) : QAbstractButton(parent), sign_(dialogCloseSign()) {
        setFixedSize(kCloseSize, kCloseSize);
        setFocusPolicy(Qt::NoFocus);
        // The red ground depends on underMouse(), so the button must be repainted when the pointer
        // enters or leaves.
        setAttribute(Qt::WA_Hover);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (underMouse() || isDown()) painter.fillRect(rect(), QColor::fromRgba(control_colors::kCloseRed));
        // Centres the sign in the button: (30 - 20) / 2 leaves 5 px on each side.
        const QRect sign((width() - kCloseSignSize) / 2, (height() - kCloseSignSize) / 2, kCloseSignSize,
                         kCloseSignSize);
        drawPicture(painter, sign, sign_);
    }

  private:
    QImage sign_;
};

}  // namespace

DialogTitleBar::DialogTitleBar(const QString& title, int height, CloseButton closeButton, QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(height);
    auto* row = new QHBoxLayout(this);
    // No right margin, so the close button touches the bar's right edge.
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new TitleIcon(this), 0, Qt::AlignVCenter);
    title_ = new QLabel(title, this);
    title_->setFont(controlFont(12));
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    title_->setPalette(palette);
    // The label takes all spare width, which pushes the close button to the right end.
    row->addWidget(title_, 1, Qt::AlignVCenter);
    if (closeButton == CloseButton::Shown) {
        // Created only on request; otherwise the pointer stays null, which closeButton() passes on
        // to callers.
        closeButton_ = new CloseSignButton(this);
        connect(closeButton_, &QAbstractButton::clicked, this, &DialogTitleBar::closeRequested);
        // In a bar taller than 30 px the button stays in the top corner instead of being centred
        // like the icon and title.
        row->addWidget(closeButton_, 0, Qt::AlignTop);
    }
}

void DialogTitleBar::setTitle(const QString& title) {
    title_->setText(title);
}

QString DialogTitleBar::title() const {
    return title_->text();
}

}  // namespace cutloom
