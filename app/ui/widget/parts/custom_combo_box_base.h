#pragma once

#include "list_chooser.h"

namespace cutloom {

// The item-type-free part of CustomComboBox: the face, its hover state and the opening of the list. The face
// is highlighted while the pointer is over it or its list is open. A click opens the list 2 px below the face
// and as wide, when the box has an on-change function; without one it never opens. The box never takes the
// keyboard focus itself; given the focus by its owner, Space, Return, Enter or Alt+Down open it too.
class CustomComboBoxBase : public ListChooser {
    Q_OBJECT

  public:
    explicit CustomComboBoxBase(QWidget* parent = nullptr);

    bool isHovered() const { return hovered_; }
    bool isHighlighted() const { return hovered_ || isOpen(); }
    // Opens the list when the box has an on-change function; nothing otherwise.
    void open() override;

  protected:
    virtual bool canChoose() const = 0;
    virtual void paintFace(QPainter& painter, const QRect& face, bool highlighted) const = 0;

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool hovered_ = false;
    bool pressed_ = false;
};

}  // namespace cutloom
