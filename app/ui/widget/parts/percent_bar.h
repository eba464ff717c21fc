#pragma once

#include <QString>
#include <QWidget>

namespace cutloom {

// A progress bar 26 px high with 2 px rounded corners: a grey track, the blue part done, and the
// percentage centred on it at 13 px, the progress times 100 truncated, then "%". Used by the progress
// dialog and the export progress dialog.
class PercentBar : public QWidget {
    Q_OBJECT

  public:
    explicit PercentBar(QWidget* parent = nullptr);

    // A fraction from 0 to 1; values outside are drawn at the nearer end, a NaN as 0.
    void setProgress(double progress);
    double progress() const { return progress_; }

    // The text shown on the bar: 0.999 gives "99%".
    static QString percentText(double progress);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double progress_ = 0.0;
};

}  // namespace cutloom
