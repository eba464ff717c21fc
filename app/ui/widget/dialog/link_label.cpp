/*
 * Shows a text styled as a link and turns a left press followed by a left release inside it into
 * opening its address and emitting activated.
 */
#include "link_label.h"

#include <QDesktopServices>
#include <QMouseEvent>

#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"

namespace cutloom {

LinkLabel::LinkLabel(const QString& text, QUrl url, int pixelSize, QWidget* parent)
    : QLabel(text, parent), url_(std::move(url)) {
    setTextFormat(Qt::PlainText);
    QFont font = controlFont(pixelSize);
    font.setUnderline(true);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(control_colors::kBlue));
    setPalette(palette);
    setCursor(Qt::PointingHandCursor);
    // The fixed width keeps the clickable area from stretching past the text in a wide layout.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the label cancels the click, although the label still receives that
    // release.
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (!click) return;
    QDesktopServices::openUrl(url_);
    emit activated(url_);
}

}  // namespace cutloom
