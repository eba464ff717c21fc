#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

#include <functional>

namespace cutloom {

class DropDownRows;

// The list that a combo box or drop-down menu opens: a pop-up window below its control with one row per
// item, each painted by the owner. It scrolls when the rows do not fit, and paints only the rows in view, so
// a list of every installed font stays cheap. The pointer over a row makes it the hovered row; a click on a
// row chooses it; a click anywhere else, Esc, or the owner closes the list without a choice. The keys Up and
// Down move the hovered row, Return, Enter and Space choose it. GUI thread only.
class DropDownList : public QWidget {
    Q_OBJECT

  public:
    // Paints row `index` into `row` (the viewport's coordinates, as wide as the list's inside).
    using RowPainter = std::function<void(QPainter& painter, const QRect& row, int index, bool hovered)>;

    struct Look {
        QColor ground;
        QColor border;
    };

    // owner: the control the list belongs to; the list is deleted with it.
    DropDownList(int rowCount, int rowHeight, RowPainter paintRow, Look look, QWidget* owner);

    // Shows the list with its top left corner at a global point, `height` high including its 1 px border.
    void popUp(QPoint globalTopLeft, int width, int height);

    int rowCount() const { return rowCount_; }
    int rowHeight() const { return rowHeight_; }

    // The hovered row, -1 for none.
    int hoveredIndex() const { return hovered_; }
    void setHoveredIndex(int index);

    int scrollOffset() const;
    int maxScrollOffset() const;
    void scrollTo(int offset);

    // Where row `index` is, in the coordinates of rowArea() (the part in view may be less).
    QRect rowRect(int index) const;
    QWidget* rowArea() const;

    void choose(int index);

  signals:
    void rowChosen(int index);
    void closed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    friend class DropDownRows;
    void paintRow(QPainter& painter, const QRect& row, int index) const;

    int rowCount_;
    int rowHeight_;
    RowPainter paintRow_;
    Look look_;
    int hovered_ = -1;
    DropDownRows* rows_ = nullptr;
};

}  // namespace cutloom
