#pragma once

#include <QAbstractButton>
#include <QImage>

namespace cutloom {

// One of the spin box's two 12 x 12 arrows. It never takes the keyboard focus, so pressing it leaves the
// focus in the field.
class SpinBoxArrow : public QAbstractButton {
    Q_OBJECT

  public:
    enum class Direction { Up, Down };

    explicit SpinBoxArrow(Direction direction, QWidget* parent = nullptr);

    Direction direction() const { return direction_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Direction direction_;
    QImage picture_;
};

}  // namespace cutloom
