#pragma once

#include <QSplitter>

namespace cutloom {

// A two-pane splitter whose divider goes back to its initial shares whenever the splitter's length along its
// orientation changes (the window resized, maximised or restored), wherever the user dragged it. The handle
// is 4 px, drawn in a light grey; panes never collapse. GUI thread only.
class ShareSplitter : public QSplitter {
    Q_OBJECT

  public:
    // firstShare: the first pane's share of the length; the second pane takes the rest.
    ShareSplitter(Qt::Orientation orientation, double firstShare, QWidget* parent = nullptr);

    double firstShare() const { return firstShare_; }
    void resetShares();

  protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    int length() const;

    double firstShare_;
    int lastLength_ = -1;
};

}  // namespace cutloom
