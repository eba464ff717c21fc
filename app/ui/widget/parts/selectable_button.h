#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include "hover_button.h"

namespace cutloom {

// A toggle-like picture button (the subtitle style toggles and templates): the selected picture while
// selected, else the hover picture while the pointer is over it, else the normal picture, filling the given
// size, on a light blue rounded ground while selected or hovered. Pressing it only emits clicked(); the
// owner decides the new selected state (setSelected). Pictures are asset paths. GUI thread only.
class SelectableButton : public HoverButton {
    Q_OBJECT

  public:
    struct Pictures {
        QString normal;
        QString hover;
        QString selected;
    };

    SelectableButton(QSize size, const Pictures& pictures, bool selected, QWidget* parent = nullptr);

    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QSize size_;
    QImage normal_;
    QImage hover_;
    QImage selected_;
};

}  // namespace cutloom
