#pragma once

#include <QImage>

#include "ui/widget/parts/hover_button.h"

namespace cutloom {

// The edit toolbar's Export button: 100 x 46 with fully rounded ends, blue (darker while hovered), the
// 16 x 16 export icon and the label in white. GUI thread only.
class ToolbarExportButton : public HoverButton {
    Q_OBJECT

  public:
    ToolbarExportButton(const QString& label, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(100, 46); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage icon_;
};

}  // namespace cutloom
