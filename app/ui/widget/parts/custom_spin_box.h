#pragma once

#include <QWidget>

#include <memory>
#include <optional>

#include "spin_box_grid.h"

class QLineEdit;

namespace cutloom {

class ControlTimer;
class SpinBoxArrow;
class TimerSource;

// The integer entry field of the dialogs and property panels: a text field (13 px) with two small arrows
// at its right. Valid values form a grid of the step anchored at the initial value, within the range.
//
// Typing is filtered (SpinBoxInputFilter); each accepted keystroke reports at once the nearest grid value at
// or below the typed one within the range (valueChanged), and one second after the last keystroke that was
// off the grid or out of range the text itself is corrected, without a second report. The arrows add or
// subtract the step (clamped, not snapped), take the focus for the field and report the value; so do the
// Up and Down keys in the field. Leaving the field (not by pressing its arrows) turns an empty text or a
// lone "-" into "0" and reports the corrected value through editFinished; Enter does the same without
// leaving. The field keeps the editor's shortcut keys (editor_keys.h). A disabled box shows grey text and
// ignores its arrows.
//
// The box draws no frame or ground of its own: callers put it in their bordered box (60 x 24, 65 x 26).
// GUI thread only.
class CustomSpinBox : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        int minimum = 0;
        int maximum = 0;
        int value = 0;            // the initial value, also the grid's anchor
        std::optional<int> step;  // grid spacing and arrow step; absent means 1; at least 1
        bool enabled = true;
        TimerSource* timers = nullptr;  // where the correction delay comes from; null means Qt's timers
    };

    explicit CustomSpinBox(const Options& options, QWidget* parent = nullptr);
    ~CustomSpinBox() override;

    // The integer value of the current text (0 for an empty text or a lone "-").
    int value() const;
    // Shows a value given from outside (an undo, another control): no signal, a pending correction is
    // dropped, the grid keeps its anchor.
    void setValue(int value);

    const SpinBoxGrid& grid() const { return grid_; }
    QLineEdit* field() const { return field_; }
    SpinBoxArrow* upArrow() const { return up_; }
    SpinBoxArrow* downArrow() const { return down_; }

    QSize sizeHint() const override;

  signals:
    // Every change by the user: typing (already corrected) and the arrows.
    void valueChanged(int value);
    // The field lost the keyboard focus (not to its own arrows), or Enter was pressed.
    void editFinished(int value);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void onTextEdited(const QString& text);
    int checkValue(const QString& text);
    void performDelayedCorrection();
    void stepBy(int direction);
    void finishEdit();

    SpinBoxGrid grid_;
    QLineEdit* field_ = nullptr;
    SpinBoxArrow* up_ = nullptr;
    SpinBoxArrow* down_ = nullptr;
    std::unique_ptr<ControlTimer> correction_;
    // Set while an arrow is pressed, so that a focus change caused by the press does not finish the edit.
    bool arrowPressed_ = false;
};

}  // namespace cutloom
