/*
 * Draws the transitions as a grid and turns pointer input into a selection or a drag. Nothing of
 * the layout is stored: painting, hit testing and the height all work it out from the current
 * width and the same options, so they agree after a resize. A press only notes the cell and the
 * position; the following move or release decides whether it becomes a drag or a click, and both
 * end in select().
 */
#include "ui/widget/resource/transition_list.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "asset_bundle.h"
#include "ui/view_model/transition_data.h"
#include "ui/widget/resource/resource_drag.h"

namespace cutloom {
namespace {

constexpr QRgb kSelectedFrame = 0xfff5a623;
constexpr double kFrame = 2;

QFont labelFont(const QFont& base) {
    QFont font(base);
    font.setPixelSize(TransitionList::kLabelPixelSize);
    return font;
}

}  // namespace

MaxExtentGrid::Options TransitionList::gridOptions() {
    MaxExtentGrid::Options options;
    options.maxCellWidth = 94;
    // Height over width, so a cell of the full 94 px is 74 px high, the label included.
    options.aspect = 74.0 / 94.0;
    options.spacing = 10;
    options.top = 10;
    options.bottom = 20;
    return options;
}

TransitionList::TransitionList(std::vector<std::shared_ptr<TransitionData>> transitions, QWidget* parent)
    : QWidget(parent), transitions_(std::move(transitions)) {
    setObjectName(QStringLiteral("transitionGrid"));
    for (const std::shared_ptr<TransitionData>& transition : transitions_) {
        // One picture is stored per transition, a null image where the bundle has none, so an
        // index into transitions_ also fits pictures_.
        const QString& path = transition->thumbnailPath();
        pictures_.push_back(AssetBundle::contains(path) ? AssetBundle::image(path) : QImage());
    }
}

MaxExtentGrid TransitionList::grid() const {
    return MaxExtentGrid::fit(width(), gridOptions());
}

int TransitionList::heightForWidth(int width) const {
    return static_cast<int>(
        std::ceil(MaxExtentGrid::fit(width, gridOptions()).height(static_cast<int>(transitions_.size()))));
}

QSize TransitionList::sizeHint() const {
    return QSize(300, heightForWidth(300));
}

void TransitionList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The height needed depends on the width, as fewer columns mean more rows, so each new width
    // sets a new lower limit that keeps a layout from squeezing the rows.
    setMinimumHeight(heightForWidth(width()));
}

QRectF TransitionList::pictureRect(int index) const {
    const QRectF cell = grid().cell(index);
    const double label = QFontMetricsF(labelFont(font())).height();
    // The label's line is taken off the bottom of the cell; in a cell lower than that line the
    // picture's height stops at 0 instead of turning negative.
    return QRectF(cell.left(), cell.top(), cell.width(), std::max(0.0, cell.height() - label));
}

QString TransitionList::shownLabel(int index) const {
    const QFontMetricsF metrics(labelFont(font()));
    return metrics.elidedText(transitions_[index]->label(), Qt::ElideRight, grid().cellWidth);
}

int TransitionList::indexAt(QPointF point) const {
    return grid().indexAt(point, static_cast<int>(transitions_.size()));
}

void TransitionList::select(int index) {
    // A press or release outside the cells gives a negative index, which leaves the selection as
    // it was.
    if (index < 0 || index == selected_) return;
    selected_ = index;
    update();
}

void TransitionList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const MaxExtentGrid layout = grid();
    const QFont font = labelFont(this->font());
    const double labelHeight = QFontMetricsF(font).height();
    for (int i = 0; i < static_cast<int>(transitions_.size()); ++i) {
        const QRectF cell = layout.cell(i);
        const QRectF frame = pictureRect(i);
        const QRectF inner = frame.adjusted(kFrame, kFrame, -kFrame, -kFrame);
        if (!pictures_[i].isNull()) {
            // Fits the picture whole into the box inside the frame. In a 94 x 74 cell with a 14 px
            // label that box is 90 x 56, and a 200 x 100 picture is drawn 90 x 45, centred.
            const QSizeF size = QSizeF(pictures_[i].size()).scaled(inner.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(inner.center().x() - size.width() / 2,
                                     inner.center().y() - size.height() / 2, size.width(), size.height()),
                              pictures_[i]);
        }
        if (i == selected_) {
            QPen pen(QColor::fromRgba(kSelectedFrame), kFrame);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // The pen is centred on the rectangle's edge, so moving in by half its width keeps the
            // 2 px stroke inside the frame and off the picture.
            painter.drawRect(frame.adjusted(kFrame / 2, kFrame / 2, -kFrame / 2, -kFrame / 2));
        }
        painter.setFont(font);
        painter.setPen(QColor(0x33, 0x33, 0x33));
        painter.drawText(QRectF(cell.left(), frame.bottom(), cell.width(), labelHeight),
                         Qt::AlignCenter | Qt::TextSingleLine, shownLabel(i));
    }
}

void TransitionList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = indexAt(event->position());
    pressPosition_ = event->position();
}

void TransitionList::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ < 0 || !event->buttons().testFlag(Qt::LeftButton)) return;
    if ((event->position() - pressPosition_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before the drag starts, so further moves of this press cannot start a second one and
    // its release no longer counts as a click.
    const int index = std::exchange(pressed_, -1);
    select(index);
    const QRectF cell = grid().cell(index);
    // The grab point is a fraction of the cell: a press 47 px into a 94 px wide cell gives 0.5.
    // The lower limit of 1 avoids a division by zero.
    const QPointF grab((pressPosition_.x() - cell.left()) / std::max(1.0, cell.width()),
                       (pressPosition_.y() - cell.top()) / std::max(1.0, cell.height()));
    ResourceDrag::start(this, transitions_[index], pictures_[index], kDragBox, grab);
}

void TransitionList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int index = indexAt(event->position());
    // A click counts only when press and release hit the same cell.
    if (index >= 0 && index == pressed_) select(index);
    pressed_ = -1;
}

}  // namespace cutloom
