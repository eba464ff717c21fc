#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "drop_down_list.h"

namespace cutloom {

// What the combo box and the drop-down menu share: a control that opens one DropDownList of its items below
// itself, at most one at a time, and hands the chosen row to its subclass. The list is removed when it
// closes and when the control is deleted. GUI thread only.
class ListChooser : public QWidget {
    Q_OBJECT

  public:
    explicit ListChooser(QWidget* parent = nullptr);
    ~ListChooser() override;

    // Opens the list, when the control may open now.
    virtual void open() = 0;
    bool isOpen() const;
    // The open list, or null.
    DropDownList* list() const;
    void closeList();

  signals:
    void opened();
    void closed();

  protected:
    virtual int itemCount() const = 0;
    virtual int itemHeight() const = 0;
    virtual void paintItem(QPainter& painter, const QRect& row, int index, bool hovered) const = 0;
    // A row was chosen: called from the event loop once the list has closed, so it may delete the control.
    virtual void choose(int index) = 0;

    // Closes an open list and opens a new one `gap` px below the control. With a height the list is exactly
    // that high; without, it is as tall as its rows but ends at the bottom of the window (then it scrolls).
    void openList(int gap, int width, std::optional<int> height, DropDownList::Look look);

  private:
    QPointer<DropDownList> list_;
};

}  // namespace cutloom
