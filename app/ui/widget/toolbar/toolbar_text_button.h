#pragma once

#include <QImage>
#include <QString>

#include "ui/widget/parts/hover_button.h"

namespace cutloom {

// A text button of the edit toolbar (Split, Dub, Edit, Subtitle, Clear): at least 84 x 34, light grey with
// rounded corners (darker while hovered), a 16 x 16 icon followed by the 12 px label. While disabled it shows
// the disabled icon when it has one and a grey label. Pictures are asset paths. GUI thread only.
class ToolbarTextButton : public HoverButton {
    Q_OBJECT

  public:
    ToolbarTextButton(const QString& label, const QString& icon, const QString& disabledIcon,
                      QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage icon_;
    QImage disabledIcon_;  // null: the icon stays
};

}  // namespace cutloom
