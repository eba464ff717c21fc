#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include "hover_button.h"

namespace cutloom {

// A picture button of the toolbars: the hover picture while the pointer is over it, else the normal picture,
// filling exactly the given size; the tooltip shows on hover. Pictures are asset paths. GUI thread only.
class StyledIconButton : public HoverButton {
    Q_OBJECT

  public:
    StyledIconButton(QSize size, const QString& normalPicture, const QString& hoverPicture,
                     const QString& tooltip, QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QSize size_;
    QImage normal_;
    QImage hover_;
};

}  // namespace cutloom
