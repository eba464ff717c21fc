#pragma once

#include <QWidget>

namespace cutloom {

// The 1 px light grey line under a dialog's title bar or between its sections; it can be left undrawn
// (white) while the section below it is folded.
class DialogDivider : public QWidget {
    Q_OBJECT

  public:
    explicit DialogDivider(QWidget* parent = nullptr);

    bool isDrawn() const { return drawn_; }
    void setDrawn(bool drawn);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool drawn_ = true;
};

}  // namespace cutloom
