#pragma once

#include <memory>
#include <vector>

#include <QPointF>
#include <QWidget>

#include "ui/widget/resource/max_extent_grid.h"

namespace cutloom {

class GifView;
class StickerData;

// The sticker library as a grid of square cells at most 50 px wide, 10 px apart, with margins of 8 px left
// and right, 18 px on top and 15 px at the bottom; each cell a GifView and a drag source carrying its
// StickerData (drag image: the cover in 45 x 45). There is no selection. GUI thread only.
class StickerList : public QWidget {
    Q_OBJECT

  public:
    static constexpr QSize kDragBox{45, 45};
    static MaxExtentGrid::Options gridOptions();

    explicit StickerList(QWidget* parent = nullptr);

    void setStickers(std::vector<std::shared_ptr<StickerData>> stickers);
    const std::vector<std::shared_ptr<StickerData>>& stickers() const { return stickers_; }
    GifView* view(int index) const;
    MaxExtentGrid grid() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void placeViews();

    std::vector<std::shared_ptr<StickerData>> stickers_;
    std::vector<GifView*> views_;
    GifView* pressed_ = nullptr;
    QPointF pressPosition_;
};

}  // namespace cutloom
