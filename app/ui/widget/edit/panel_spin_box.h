#pragma once

#include <QWidget>

#include <functional>

namespace cutloom {

class CustomSpinBox;

// A spin box of the property panels: a CustomSpinBox in a white bordered 60 x 24 box that knows the value
// last committed to the model (the panel's mirror of it).
//
// While the user types or presses the arrows, onLive gets each value (already in range) for the panel's live
// write. The edit ends only when the box loses the keyboard focus (Enter does not end it) or when the panel
// closes (commitPending): a final value equal to the committed one does nothing; otherwise the box takes it
// as committed first and then calls onCommit(before, after), so the refresh that the panel's push runs
// finds the mirror up to date.
//
// Refreshes update the box in place (showCommitted): no signal, and the box is never made anew while the
// user edits it; an edit in progress keeps its own mirror until it ends. GUI thread only.
class PanelSpinBox : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        int minimum = 0;
        int maximum = 0;
        int value = 0;
        std::function<void(int)> onLive;
        std::function<void(int before, int after)> onCommit;
    };

    explicit PanelSpinBox(Options options, QWidget* parent = nullptr);
    ~PanelSpinBox() override;

    int committed() const { return committed_; }
    // What the model holds now, from a refresh: shown unless an edit is in progress.
    void showCommitted(int value);
    // A new lower bound (the subtitle's measured box); the inner box is made anew unless it is being edited.
    void setMinimum(int minimum);
    int minimum() const { return options_.minimum; }
    // Ends an edit in progress as a focus loss would (the panel is closing or switching).
    void commitPending();
    bool editing() const { return editing_; }

    CustomSpinBox* spinBox() const { return box_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void makeBox(int value);
    void finish(int value);

    Options options_;
    CustomSpinBox* box_ = nullptr;
    int committed_ = 0;
    bool editing_ = false;  // a live value was written since the last commit
};

}  // namespace cutloom
