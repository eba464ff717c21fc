/*
 * Shows a pop-up list whose rows are drawn by a function the caller supplies, and reports the
 * chosen row and the closing. The outer widget keeps the hovered row and draws ground and border;
 * the inner scroll area works out row geometry and turns pointer events into calls back to it.
 * Mouse and keys share setHoveredIndex() and choose(), with -1 meaning no row. Choosing from an
 * open list hides it first, so closed() comes before rowChosen().
 */
#include "drop_down_list.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace cutloom {

// The scrolling part of the list: paints the rows in view and turns the pointer into hover and choice.
class DropDownRows final : public QAbstractScrollArea {
  public:
    explicit DropDownRows(DropDownList* list) : QAbstractScrollArea(list), list_(list) {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Lets the ground painted by the list show through behind the rows.
        viewport()->setAutoFillBackground(false);
        // Without tracking, moves arrive only while a button is held and the hover would not
        // follow the pointer.
        viewport()->setMouseTracking(true);
        verticalScrollBar()->setSingleStep(list->rowHeight());
    }

    int indexAt(QPoint viewportPos) const {
        // During a drag the pointer can be outside the viewport; that counts as no row.
        if (!viewport()->rect().contains(viewportPos) || list_->rowHeight() <= 0) return -1;
        // With 24 px rows scrolled by 30, y = 20 gives 50 / 24, row 2. Empty space below the last
        // row gives -1.
        const int index = (viewportPos.y() + verticalScrollBar()->value()) / list_->rowHeight();
        return index < list_->rowCount() ? index : -1;
    }

    QRect rowRect(int index) const {
        const int h = list_->rowHeight();
        // In viewport coordinates: a row scrolled out above has a negative top.
        return {0, index * h - verticalScrollBar()->value(), viewport()->width(), h};
    }

    void updateRange() {
        const int content = list_->rowCount() * list_->rowHeight();
        verticalScrollBar()->setPageStep(viewport()->height());
        // Ten rows of 24 px in a viewport 100 high can scroll by 240 - 100 = 140. When everything
        // fits the maximum is 0 and the scroll bar stays hidden.
        verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        updateRange();
    }

    void scrollContentsBy(int, int) override { viewport()->update(); }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(viewport());
        const int h = list_->rowHeight();
        if (h <= 0) return;
        // Only rows touching the viewport are painted: scrolled by 30 with 24 px rows and a height
        // of 100, these are rows 1 to 5. An empty list gives a last row of -1 and the loop does
        // not run.
        const int first = verticalScrollBar()->value() / h;
        const int last =
            std::min(list_->rowCount() - 1, (verticalScrollBar()->value() + viewport()->height()) / h);
        for (int i = first; i <= last; ++i) {
            const QRect row = rowRect(i);
            painter.save();
            // The clip keeps the caller's drawing inside its row; save and restore keep its pen
            // and other settings from reaching the next row.
            painter.setClipRect(row);
            list_->paintRow(painter, row, i);
            painter.restore();
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        list_->setHoveredIndex(indexAt(event->position().toPoint()));
    }

    void leaveEvent(QEvent*) override { list_->setHoveredIndex(-1); }

    void mousePressEvent(QMouseEvent* event) override {
        pressed_ = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : -1;
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        const int index = indexAt(event->position().toPoint());
        const int pressed = std::exchange(pressed_, -1);
        // Press and release must hit the same row, so sliding to another row before letting go
        // chooses nothing.
        if (event->button() == Qt::LeftButton && index >= 0 && index == pressed) list_->choose(index);
    }

  private:
    DropDownList* list_;
    int pressed_ = -1;
};

// A negative count becomes an empty list, and the row height is at least 1 because positions are
// divided by it. As a Qt::Popup the list is a window of its own that closes on a press outside it.
DropDownList::DropDownList(int rowCount, int rowHeight, RowPainter paintRow, Look look, QWidget* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint),
      rowCount_(std::max(0, rowCount)),
      rowHeight_(std::max(1, rowHeight)),
      paintRow_(std::move(paintRow)),
      look_(look) {
    // The list itself takes the keys; the scroll area inside refuses the focus.
    setFocusPolicy(Qt::StrongFocus);
    rows_ = new DropDownRows(this);
}

void DropDownList::popUp(QPoint globalTopLeft, int width, int height) {
    // At least 2 px each way, so the one-pixel inset for the border cannot make the row area's
    // size negative.
    setGeometry(QRect(globalTopLeft, QSize(std::max(width, 2), std::max(height, 2))));
    rows_->setGeometry(rect().adjusted(1, 1, -1, -1));
    rows_->updateRange();
    show();
}

void DropDownList::setHoveredIndex(int index) {
    if (index < -1 || index >= rowCount_) index = -1;
    // Pointer moves within one row end here without a repaint.
    if (index == hovered_) return;
    hovered_ = index;
    rows_->viewport()->update();
}

int DropDownList::scrollOffset() const {
    return rows_->verticalScrollBar()->value();
}

int DropDownList::maxScrollOffset() const {
    return rows_->verticalScrollBar()->maximum();
}

void DropDownList::scrollTo(int offset) {
    rows_->verticalScrollBar()->setValue(offset);
}

QRect DropDownList::rowRect(int index) const {
    return rows_->rowRect(index);
}

QWidget* DropDownList::rowArea() const {
    return rows_->viewport();
}

void DropDownList::choose(int index) {
    // Enter with no hovered row arrives as -1 and leaves the list open.
    if (index < 0 || index >= rowCount_) return;
    hide();
    emit rowChosen(index);
}

void DropDownList::paintRow(QPainter& painter, const QRect& row, int index) const {
    if (paintRow_) paintRow_(painter, row, index, index == hovered_);
}

void DropDownList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), look_.ground);
    painter.setPen(look_.border);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void DropDownList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down: {
            if (rowCount_ == 0) return;
            const int step = event->key() == Qt::Key_Down ? 1 : -1;
            // From no hovered row, the keys start at the first row in view.
            const int next = hovered_ < 0 ? std::min(scrollOffset() / rowHeight_, rowCount_ - 1)
                                          : std::clamp(hovered_ + step, 0, rowCount_ - 1);
            setHoveredIndex(next);
            const QRect row = rowRect(next);
            // Scrolls just far enough to show the whole row. A top of -10 scrolls back by 10; a
            // bottom of 119 in an area 100 high scrolls on by 20, which puts the bottom at 99, the
            // last visible pixel.
            if (row.top() < 0) {
                scrollTo(scrollOffset() + row.top());
            } else if (row.bottom() >= rowArea()->height()) {
                scrollTo(scrollOffset() + row.bottom() - rowArea()->height() + 1);
            }
            return;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            choose(hovered_);
            return;
        default:
            QWidget::keyPressEvent(event);  // Esc closes a pop-up
    }
}

void DropDownList::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Sent however the list gets hidden: by a choice, Esc or a press outside.
    emit closed();
}

}  // namespace cutloom
