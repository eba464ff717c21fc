/*
 * Draws one file's row and passes its pointer events to the page by row index. The row decides
 * nothing itself: enter and leave only report to the page, and the ground changes when
 * setHovered() is called. While the page says this row is being edited, the name is left out of
 * the painting so that the name field can take its place.
 */
#include "ui/widget/resource/works_row.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "app_config/local_path.h"
#include "ui/widget/resource/resource_work_page.h"

namespace cutloom {
namespace {

constexpr int kPadLeft = 6;
constexpr int kPadRight = 16;
constexpr int kPadVertical = 6;
constexpr QRgb kHovered = 0xffefefff;

QFont sized(const QFont& base, int pixels) {
    QFont font(base);
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

// The date text is made once here and reused by each paint. The page is held by reference, so it
// must outlive the row's events and painting.
WorksRow::WorksRow(ResourceWorkPage& page, int index, const QString& path, QWidget* parent)
    : QWidget(parent), page_(page), index_(index), path_(path), date_(ResourceWorkPage::dateText(path)) {
    setFixedHeight(ResourceWorkPage::kRowHeight);
    setAttribute(Qt::WA_Hover);
}

void WorksRow::setHovered(bool hovered) {
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    update();
}

QRect WorksRow::nameRect() const {
    // The height less both paddings is split into two equal lines; paintEvent() uses the same sum,
    // so the name field lines up with the painted name.
    const int lineHeight = (height() - 2 * kPadVertical) / 2;
    return QRect(kPadLeft, kPadVertical, ResourceWorkPage::kNameFieldWidth, lineHeight);
}

QString WorksRow::shownPath() const {
    const QFontMetrics metrics(sized(font(), 12));
    // Cut to the width of the lower line as painted, so the result depends on the row's current
    // width.
    return metrics.elidedText(cutloom::shownPath(path_), Qt::ElideRight, width() - kPadLeft - kPadRight);
}

void WorksRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), hovered_ ? QColor::fromRgba(kHovered) : QColor(Qt::white));
    const int lineHeight = (height() - 2 * kPadVertical) / 2;
    const QRect upper(kPadLeft, kPadVertical, width() - kPadLeft - kPadRight, lineHeight);
    const QRect lower(kPadLeft, kPadVertical + lineHeight, upper.width(), lineHeight);

    QFont date = sized(font(), 12);
    painter.setFont(date);
    painter.setPen(QColor(0x99, 0x99, 0x99));
    painter.drawText(upper, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, date_);
    const int dateWidth = QFontMetrics(date).horizontalAdvance(date_);

    if (page_.editedRow() != index_) {
        QFont name = sized(font(), 12);
        name.setUnderline(true);
        painter.setFont(name);
        painter.setPen(QColor(0x00, 0x9f, 0xff));
        // The name gives up the date's width and an 8 px gap, so a long name is cut before it
        // reaches the date. With a 300 px line and a 60 px date, 232 px remain.
        const QRect nameBox = upper.adjusted(0, 0, -dateWidth - 8, 0);
        painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetrics(name).elidedText(cutloom::shownPath(QFileInfo(path_).fileName()),
                                                       Qt::ElideRight, nameBox.width()));
    }
    painter.setFont(sized(font(), 12));
    painter.setPen(QColor(0x99, 0x99, 0x99));
    painter.drawText(lower, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownPath());
}

void WorksRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    page_.setHoveredRow(index_);
}

void WorksRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Clears the hover only if it is still this row's; had another row reported itself first, its
    // hover would otherwise be lost.
    if (page_.hoveredRow() == index_) page_.setHoveredRow(-1);
}

void WorksRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) page_.openRow(index_);
}

void WorksRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) page_.showContextMenu(index_, event->globalPosition().toPoint());
}

}  // namespace cutloom
