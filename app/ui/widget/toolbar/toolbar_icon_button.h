#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include "ui/widget/parts/hover_button.h"

namespace cutloom {

// A picture button of the edit toolbar (undo, redo): the picture at exactly the given size, or the disabled
// picture while disabled; the tooltip shows on hover. Pictures are asset paths. GUI thread only.
class ToolbarIconButton : public HoverButton {
    Q_OBJECT

  public:
    ToolbarIconButton(QSize size, const QString& picture, const QString& disabledPicture,
                      QWidget* parent = nullptr);

    QSize sizeHint() const override { return size_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QSize size_;
    QImage picture_;
    QImage disabledPicture_;
};

}  // namespace cutloom
