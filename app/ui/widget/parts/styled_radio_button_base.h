#pragma once

#include <QImage>
#include <QString>

#include "hover_button.h"

namespace cutloom {

// The value-type-free part of StyledRadioButton: a 14 x 14 picture, an 8 px gap and the label at 12 px (dark
// grey, light grey while disabled). The picture: the check ("radio_check.png", "radio_check_disabled.png"
// while disabled) when the button is the chosen one, else "radio_hover.png" while the pointer is over an
// enabled button, else "radio_default.png". A disabled button ignores the pointer and presses. A label that
// wraps takes the lines it needs at the width the layout gives (the picture beside its first line).
class StyledRadioButtonBase : public HoverButton {
    Q_OBJECT

  public:
    explicit StyledRadioButtonBase(const QString& label, QWidget* parent = nullptr);

    bool isChosen() const { return chosen_; }
    QString label() const { return text(); }

    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool wrap);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wordWrap_; }
    int heightForWidth(int width) const override;

  protected:
    void setChosen(bool chosen);
    bool tracksHover() const override { return isEnabled(); }
    void paintEvent(QPaintEvent* event) override;

  private:
    QRect labelRect(int width) const;

    bool chosen_ = false;
    bool wordWrap_ = false;
    QImage check_;
    QImage checkDisabled_;
    QImage hover_;
    QImage normal_;
};

}  // namespace cutloom
