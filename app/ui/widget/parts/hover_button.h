#pragma once

#include <QAbstractButton>

namespace cutloom {

// The base of the picture buttons: a button that knows whether the pointer is over it. It keeps no checked
// or selected state of its own making: a press only emits clicked(), and the owner sets the new state. It is
// driven by the pointer alone and never takes the keyboard focus (neither a click nor Tab gives it), so it
// never keeps Space or Enter from the editor's shortcuts, nor presses itself on them.
class HoverButton : public QAbstractButton {
    Q_OBJECT

  public:
    explicit HoverButton(QWidget* parent = nullptr);

    bool isHovered() const { return hovered_; }

  protected:
    // Whether the pointer may set the hovered state now; always, unless a subclass says otherwise.
    virtual bool tracksHover() const { return true; }
    // A press never changes the checked state: the owner does, with setChecked().
    void nextCheckState() override {}

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void setHovered(bool hovered);

    bool hovered_ = false;
};

}  // namespace cutloom
