#pragma once

#include <QImage>
#include <QSize>

#include "hover_button.h"

namespace cutloom {

// A check box drawn from two pictures ("black_checkbox_checked.png" and "black_checkbox_unchecked.png") at
// exactly the given size, tinted blue while the pointer is over it and black otherwise. Pressing it only
// emits clicked(): the owner flips its own flag and calls setChecked(). GUI thread only.
class CustomCheckBox : public HoverButton {
    Q_OBJECT

  public:
    CustomCheckBox(bool checked, QSize size, QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QSize size_;
    QImage checked_;
    QImage unchecked_;
    QImage checkedHover_;
    QImage uncheckedHover_;
};

}  // namespace cutloom
