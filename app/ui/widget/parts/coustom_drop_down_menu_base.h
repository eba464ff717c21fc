#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

#include "list_chooser.h"

namespace cutloom {

// The item-type-free part of CoustomDropDownMenu: the closed box and the opening of the list. The box is
// white with a 1 px border in the owner's colour (237, 237, 237 while disabled), the value's text at 12 px
// (dark grey, lighter grey while disabled), clipped to one line, then a 2 px gap and the down arrow. A click
// opens the list 1 px below the box; a disabled box never opens. The box never takes the keyboard focus
// itself, so Space and Enter stay the editor's; given the focus by its owner, Space, Return, Enter or
// Alt+Down open it too.
class CoustomDropDownMenuBase : public ListChooser {
    Q_OBJECT

  public:
    struct Geometry {
        QSize size{120, 28};            // the closed box
        std::optional<int> menuHeight;  // none: as tall as the rows; a height: a scrolling list that high
        std::optional<int> menuWidth;   // none: the box's width
    };

    CoustomDropDownMenuBase(Geometry geometry, QColor borderColor, QWidget* parent = nullptr);

    void open() override;

    const Geometry& geometry() const { return geometry_; }
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(QColor color);

    QSize sizeHint() const override;

  protected:
    // The current value's text form, and its index among the items (-1 when it is none of them).
    virtual QString valueText() const = 0;
    virtual int valueIndex() const = 0;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    Geometry geometry_;
    QColor borderColor_;
    QImage arrow_;
    bool pressed_ = false;
};

}  // namespace cutloom
