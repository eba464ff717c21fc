#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

namespace cutloom {

// The editor's horizontal slider: a 2 px rectangular track and the picture "slider_handle.png" as a 12 x 12
// thumb. Real values over a real range, continuous or in a number of equal divisions. The active look fills
// the part left of the thumb blue and the rest grey; the inactive look uses a muted light blue and a light
// grey. The slider reacts in both looks; a disabled slider (setEnabled(false), the owner's "no callback")
// is inert and keeps its look.
//
// Like the controls it stands for, it follows its owner: a press or drag moves the thumb and reports the new
// value through valueChanged; an owner that corrects the value calls setValue() in its slot. It never takes
// the keyboard focus itself (the editor's arrows step frames, not sliders); given the focus by its owner,
// the arrow keys move by one division (a hundredth of the range when continuous), Home and End to the ends.
// GUI thread only.
class CustomSlider : public QWidget {
    Q_OBJECT

  public:
    enum class Look { Active, Inactive };

    struct Options {
        double value = 0;
        double minimum = 0;
        double maximum = 1;
        std::optional<int> divisions;  // none, or a count below 1: continuous
        Look look = Look::Active;
    };

    explicit CustomSlider(const Options& options, QWidget* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value);
    void setRange(double minimum, double maximum);
    void setDivisions(std::optional<int> divisions);
    void setLook(Look look);

    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    std::optional<int> divisions() const { return divisions_; }
    Look look() const { return look_; }

    // The thumb's centre for a value, in widget coordinates, and the value a pointer at x gives.
    double thumbX(double value) const;
    double valueAt(double x) const;

    QSize sizeHint() const override;

  signals:
    // While the user presses, drags or uses the keys; only when the value changes.
    void valueChanged(double value);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void moveTo(double value);
    double fraction(double value) const;
    double snapped(double fraction) const;

    double value_;
    double minimum_;
    double maximum_;
    std::optional<int> divisions_;
    Look look_;
    bool dragging_ = false;
    QImage thumb_;
};

}  // namespace cutloom
