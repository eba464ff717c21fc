#pragma once

#include <QPushButton>

namespace cutloom {

// A button of a message box's button bar: at least 80 x 30, square corners, a 12 px black label, a grey
// border that turns blue under the pointer and darker blue while pressed. Enter presses the focused one.
class DialogTextButton : public QPushButton {
    Q_OBJECT

  public:
    explicit DialogTextButton(const QString& label, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace cutloom
