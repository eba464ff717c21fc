/*
 * Puts a sticker grid on a white, vertically scrolling page and fills it from the resource model,
 * once at construction and again when a changed signal comes with different stickers.
 */
#include "ui/widget/resource/resource_sticker_page.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/view_model/resource_model.h"
#include "ui/widget/resource/page_look.h"
#include "ui/widget/resource/sticker_list.h"

namespace cutloom {

ResourceStickerPage::ResourceStickerPage(ResourceModel& resources, QWidget* parent)
    : QWidget(parent), resources_(resources) {
    setObjectName(QStringLiteral("stickerPage"));
    useWhiteGround(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    area_ = new QScrollArea(this);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setWidgetResizable(true);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent, because setWidget hands the grid to the scroll area, which owns it
    // from then on.
    grid_ = new StickerList;
    area_->setWidget(grid_);
    column->addWidget(area_);
    connect(&resources_, &ResourceModel::changed, this, &ResourceStickerPage::refresh);
    // The signal tells only of later changes, so the first fill is done by hand.
    refresh();
}

void ResourceStickerPage::refresh() {
    // Only a change of the library's content rebuilds the tiles (a material import notifies too).
    if (resources_.stickers() != grid_->stickers()) grid_->setStickers(resources_.stickers());
}

}  // namespace cutloom
