#pragma once

#include <QWidget>

class QScrollArea;

namespace cutloom {

class ResourceModel;
class StickerList;

// The sticker page: the resource model's sticker library in one scrolling grid, built again whenever the
// library's content changes (the scan at start-up fills it sticker by sticker). It keeps nothing of its own.
// GUI thread only.
class ResourceStickerPage : public QWidget {
    Q_OBJECT

  public:
    explicit ResourceStickerPage(ResourceModel& resources, QWidget* parent = nullptr);

    StickerList* grid() const { return grid_; }
    QScrollArea* area() const { return area_; }

  private:
    void refresh();

    ResourceModel& resources_;
    QScrollArea* area_ = nullptr;
    StickerList* grid_ = nullptr;
};

}  // namespace cutloom
