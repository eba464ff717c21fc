#pragma once

#include "ui/widget/parts/hover_button.h"

namespace cutloom {

// A command button of the menu bar: flat, at least 54 x 32, square corners, black 12 px text; a 1 px outline
// while the pointer is over it and a ground of the same colour while it is pressed. GUI thread only.
class MenuTextButton : public HoverButton {
    Q_OBJECT

  public:
    explicit MenuTextButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace cutloom
