/*
 * Lays out one GifView per sticker and turns a press and pull on a view into a drag. setStickers
 * replaces both lists together, so view i always belongs to sticker i, and placeViews positions
 * them after each new set or resize. The mouse events go to the views, so the list follows them
 * through an event filter and keeps the pressed view and position between events.
 */
#include "ui/widget/resource/sticker_list.h"

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

#include "ui/view_model/sticker_data.h"
#include "ui/widget/resource/gif_view.h"
#include "ui/widget/resource/page_look.h"
#include "ui/widget/resource/resource_drag.h"

namespace cutloom {

MaxExtentGrid::Options StickerList::gridOptions() {
    MaxExtentGrid::Options options;
    options.maxCellWidth = 50;
    options.aspect = 1;
    options.spacing = 10;
    options.left = 8;
    options.right = 8;
    options.top = 18;
    options.bottom = 15;
    return options;
}

StickerList::StickerList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("stickerGrid"));
}

MaxExtentGrid StickerList::grid() const {
    return MaxExtentGrid::fit(width(), gridOptions());
}

void StickerList::setStickers(std::vector<std::shared_ptr<StickerData>> stickers) {
    for (GifView* view : views_)
        delete view;
    views_.clear();
    // The old views are gone, so a press remembered from one of them would point at a deleted
    // widget.
    pressed_ = nullptr;
    stickers_ = std::move(stickers);
    for (const std::shared_ptr<StickerData>& sticker : stickers_) {
        auto* view = new GifView(sticker->path(), sticker->thumbnailPath(), this);
        view->setToolTip(plainTooltip(sticker->name()));
        view->installEventFilter(this);
        // A child added to a parent already on screen stays hidden until shown explicitly.
        view->show();
        views_.push_back(view);
    }
    placeViews();
}

GifView* StickerList::view(int index) const {
    return index >= 0 && index < static_cast<int>(views_.size()) ? views_[index] : nullptr;
}

int StickerList::heightForWidth(int width) const {
    // Rounded up so that a fractional cell height does not cut the last row.
    return static_cast<int>(
        std::ceil(MaxExtentGrid::fit(width, gridOptions()).height(static_cast<int>(stickers_.size()))));
}

QSize StickerList::sizeHint() const {
    return QSize(300, heightForWidth(300));
}

void StickerList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeViews();
}

void StickerList::placeViews() {
    const MaxExtentGrid layout = grid();
    for (int i = 0; i < static_cast<int>(views_.size()); ++i)
        views_[i]->setGeometry(layout.cell(i).toAlignedRect());
    // The minimum height makes the surrounding scroll area scroll. It depends on the width alone,
    // so the resize it causes settles instead of repeating.
    setMinimumHeight(heightForWidth(width()));
}

bool StickerList::eventFilter(QObject* watched, QEvent* event) {
    auto* view = qobject_cast<GifView*>(watched);
    if (view == nullptr) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton) {
            pressed_ = view;
            pressPosition_ = press->position();
        }
    } else if (event->type() == QEvent::MouseMove && pressed_ == view) {
        const auto* move = static_cast<QMouseEvent*>(event);
        // A drag needs the left button still down and enough travel, counted as horizontal plus
        // vertical: 6 px right and 5 px down make 11.
        if (move->buttons().testFlag(Qt::LeftButton) &&
            (move->position() - pressPosition_).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the drag starts, so later moves of the same press cannot start a
            // second one.
            pressed_ = nullptr;
            // The view's position in views_ is also the index of its sticker.
            const auto found = std::find(views_.begin(), views_.end(), view);
            const std::shared_ptr<StickerData> sticker = stickers_[found - views_.begin()];
            // The grab point as a fraction of the view: a press at (10, 25) in a 50 x 50 view
            // gives (0.2, 0.5), which does not depend on the drag image's size. The lower bound of
            // 1 avoids dividing by zero.
            const QPointF grab(pressPosition_.x() / std::max(1, view->width()),
                               pressPosition_.y() / std::max(1, view->height()));
            ResourceDrag::start(this, sticker, view->cover(), kDragBox, grab);
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        pressed_ = nullptr;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace cutloom
