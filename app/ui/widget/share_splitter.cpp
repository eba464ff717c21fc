/*
 * Keeps two panes at a fixed proportion. Each resize that changes the length along the orientation
 * recomputes both sizes from firstShare_, while a drag of the divider holds only until then.
 */
#include "ui/widget/share_splitter.h"

#include <QPainter>
#include <QResizeEvent>
#include <QSplitterHandle>

#include <algorithm>
#include <cmath>

#include "ui/widget/layout_minimums.h"

namespace cutloom {
namespace {

class PlainHandle final : public QSplitterHandle {
  public:
    using QSplitterHandle::QSplitterHandle;

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0xE4, 0xE4, 0xE4)); }
};

}  // namespace

ShareSplitter::ShareSplitter(Qt::Orientation orientation, double firstShare, QWidget* parent)
    : QSplitter(orientation, parent), firstShare_(firstShare) {
    setHandleWidth(LayoutMinimums::kHandleWidth);
    setChildrenCollapsible(false);
    setOpaqueResize(true);
}

int ShareSplitter::length() const {
    return orientation() == Qt::Horizontal ? width() : height();
}

void ShareSplitter::resetShares() {
    const int panes = std::max(length() - handleWidth(), 0);
    // The second pane takes the remainder, so rounding never loses a pixel: a length of 1004 with
    // a 4 px handle and a share of 0.3 gives 300 and 700.
    const int first = static_cast<int>(std::lround(panes * firstShare_));
    // QSplitter keeps each pane within its minimum; what a minimum takes comes from the other pane.
    setSizes({first, panes - first});
}

QSplitterHandle* ShareSplitter::createHandle() {
    return new PlainHandle(orientation(), this);
}

void ShareSplitter::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    // A change across the orientation alone keeps the user's divider position. The initial -1
    // matches no real length, so the first resize sets the shares.
    if (length() == lastLength_) return;
    lastLength_ = length();
    resetShares();
}

}  // namespace cutloom
