#pragma once

#include <QImage>

#include "ui/widget/parts/hover_button.h"

namespace cutloom {

// The Add and Delete buttons of the material page: an icon and a text, 84 x 30, light grey with a darker
// ground while the pointer is over it.
class ToolbarButton : public HoverButton {
    Q_OBJECT

  public:
    static constexpr QSize kSize{84, 30};

    ToolbarButton(const QString& iconPath, const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override { return kSize; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage icon_;
};

}  // namespace cutloom
