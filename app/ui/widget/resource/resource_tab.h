#pragma once

#include <QImage>

#include "ui/view_model/resource_page_index.h"
#include "ui/widget/parts/hover_button.h"

namespace cutloom {

// One tab of the resource pane, 112 x 48: a 14 x 14 icon and the label; the current tab has a 4 px blue bar
// at its left edge and a blue label on white.
class ResourceTab : public HoverButton {
    Q_OBJECT

  public:
    ResourceTab(ResourcePageIndex page, const QString& text, QWidget* parent = nullptr);

    ResourcePageIndex page() const { return page_; }
    void setCurrent(bool current);
    bool isCurrent() const { return current_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ResourcePageIndex page_;
    bool current_ = false;
    QImage currentIcon_;
    QImage otherIcon_;
};

}  // namespace cutloom
