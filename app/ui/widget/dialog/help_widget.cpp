#include "help_widget.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"

namespace cutloom {
namespace {

constexpr int kSignSize = 22;
constexpr int kShadow = 4;          // the soft shadow's reach around the box
constexpr int kPadX = 8;            // text to the box's sides
constexpr int kPadY = 4;            // text to the box's top and bottom
constexpr int kMaxTextWidth = 480;  // longer texts wrap

// The hover text: a white box with a thin grey border and a soft shadow, the text centred in 12 px grey.
class HelpBubble final : public QWidget {
  public:
    HelpBubble(const QString& text, QWidget* owner)
        : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), text_(text) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const QFontMetrics metrics(controlFont(12));
        const QRect bounds = metrics.boundingRect(QRect(0, 0, kMaxTextWidth, 10000),
                                                  Qt::AlignCenter | Qt::TextWordWrap, text_);
        textSize_ = bounds.size();
        setFixedSize(textSize_.width() + 2 * kPadX + 2 * kShadow,
                     textSize_.height() + 2 * kPadY + 2 * kShadow);
    }

    // The box's top left corner (the shadow lies around it) at a global point.
    void placeAt(QPoint globalTopLeft) { move(globalTopLeft - QPoint(kShadow, kShadow)); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
        for (int i = kShadow; i > 0; --i) {
            QPainterPath ring;
            ring.addRoundedRect(box.adjusted(-i, -i + 1, i, i + 1), i, i);
            painter.fillPath(ring, QColor(0, 0, 0, 10));
        }
        painter.fillRect(box, Qt::white);
        painter.setPen(QPen(QColor::fromRgba(control_colors::kHairline), 1));
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setFont(controlFont(12));
        painter.setPen(QColor::fromRgba(control_colors::kGrey));
        painter.drawText(box.adjusted(kPadX, kPadY, -kPadX, -kPadY), Qt::AlignCenter | Qt::TextWordWrap,
                         text_);
    }

  private:
    QString text_;
    QSize textSize_;
};

}  // namespace

HelpWidget::HelpWidget(const QString& text, State state, QWidget* parent)
    : QWidget(parent),
      text_(text),
      state_(state),
      sign_(loadControlPicture(state == State::Active ? QStringLiteral("assets/images/link_to_help_hover.png")
                                                      : QStringLiteral("assets/images/link_to_help.png"))) {
    setFixedSize(kSignSize, kSignSize);
}

HelpWidget::~HelpWidget() {
    hideBubble();
}

QWidget* HelpWidget::bubble() const {
    return bubble_ && bubble_->isVisible() ? bubble_.data() : nullptr;
}

void HelpWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool blue = state_ == State::Active && hovered_;
    const QColor ink = QColor::fromRgba(blue ? control_colors::kBlue : control_colors::kGrey);
    drawPicture(painter, rect(), tintPicture(sign_, ink));
}

void HelpWidget::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    if (state_ == State::Active) showBubble();
    update();
}

void HelpWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    hideBubble();
    update();
}

void HelpWidget::hideEvent(QHideEvent* event) {
    // A sign that goes away (its section folds, its dialog closes) takes its bubble along.
    hovered_ = false;
    hideBubble();
    QWidget::hideEvent(event);
}

void HelpWidget::showBubble() {
    if (!bubble_) bubble_ = new HelpBubble(text_, this);
    static_cast<HelpBubble*>(bubble_.data())->placeAt(mapToGlobal(QPoint(width() / 2, height())));
    bubble_->show();
    bubble_->raise();
}

void HelpWidget::hideBubble() {
    if (bubble_) bubble_->hide();
}

}  // namespace cutloom
