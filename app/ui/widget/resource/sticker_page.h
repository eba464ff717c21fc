#pragma once

#include <QWidget>

class QScrollArea;

namespace cutloom {

class ResourceModel;
class StickerGrid;

// The sticker page: the resource model's sticker library in one scrolling grid, built again whenever the
// library's content changes (the scan at start-up fills it sticker by sticker). It keeps nothing of its own.
// GUI thread only.
class StickerPage : public QWidget {
    Q_OBJECT

  public:
    explicit StickerPage(ResourceModel& resources, QWidget* parent = nullptr);

    StickerGrid* grid() const { return grid_; }
    QScrollArea* area() const { return area_; }

  private:
    void refresh();

    ResourceModel& resources_;
    QScrollArea* area_ = nullptr;
    StickerGrid* grid_ = nullptr;
};

}  // namespace cutloom
