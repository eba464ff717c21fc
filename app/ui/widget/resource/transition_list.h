#pragma once

#include <memory>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QWidget>

#include "ui/widget/resource/max_extent_grid.h"

namespace cutloom {

class TransitionData;

// The transitions as a grid of cells at most 94 px wide with the aspect 94 : 74, 10 px apart, 10 px from the
// top and 20 px from the bottom: each the transition's picture in a 2 px frame (orange for the selected
// one, none otherwise) over its label at 11 px, cut with an ellipsis at the end. A click, or the start of a
// drag, selects a cell (the selection only marks it); a drag carries the cell's TransitionData with its
// picture in a 92 x 48 box. GUI thread only.
class TransitionList : public QWidget {
    Q_OBJECT

  public:
    static constexpr QSize kDragBox{92, 48};
    static constexpr int kLabelPixelSize = 11;
    static MaxExtentGrid::Options gridOptions();

    TransitionList(std::vector<std::shared_ptr<TransitionData>> transitions, QWidget* parent = nullptr);

    const std::vector<std::shared_ptr<TransitionData>>& transitions() const { return transitions_; }
    // The selected cell, -1 for none.
    int selectedIndex() const { return selected_; }
    MaxExtentGrid grid() const;
    QRectF pictureRect(int index) const;
    QString shownLabel(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    int indexAt(QPointF point) const;
    void select(int index);

    std::vector<std::shared_ptr<TransitionData>> transitions_;
    std::vector<QImage> pictures_;
    int selected_ = -1;
    int pressed_ = -1;
    QPointF pressPosition_;
};

}  // namespace cutloom
