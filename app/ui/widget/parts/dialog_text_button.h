#pragma once

#include <QPushButton>

namespace cutloom {

// A button of a message box's button bar: at least 80 x 30, square corners, a 12 px label. Its outline look
// is white with a black label and a grey border that turns blue under the pointer and darker blue while
// pressed; its filled look (a dialog's main button) is blue with a white label, darker blue while pressed.
// Enter presses the focused one. It paints itself: style sheets do not reach it.
class DialogTextButton : public QPushButton {
    Q_OBJECT

  public:
    enum class Look { Outline, Filled };

    explicit DialogTextButton(const QString& label, QWidget* parent = nullptr);

    Look look() const { return look_; }
    void setLook(Look look);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Look look_ = Look::Outline;
};

}  // namespace cutloom
