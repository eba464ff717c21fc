#pragma once

#include <QString>
#include <QtGlobal>

namespace cutloom {

// The value rules of the spin box: a range and a grid of valid values anchored at the value the box
// started with. Values are 64-bit so that sums and typed digits never overflow.
class SpinBoxGrid {
  public:
    // A step below 1 counts as 1.
    SpinBoxGrid(int minimum, int maximum, int step, int anchor);

    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int step() const { return step_; }
    int anchor() const { return anchor_; }

    qint64 clamp(qint64 value) const;
    // (value - anchor) modulo step, always in 0 .. step - 1.
    qint64 offset(qint64 value) const;
    bool isValid(qint64 value) const;
    // The grid value at or below the clamped value. Where the range's bounds are off the grid, the answer
    // stays in the range: the grid value above when the one below leaves it, the clamped value itself when
    // no grid value lies in the range.
    int snap(qint64 value) const;

    // The value of a field's text: 0 for "" and a lone sign, the integer otherwise (digit strings too long
    // for 64 bits saturate), 0 for anything else (the input filter never lets that in).
    static qint64 textValue(const QString& text);

  private:
    int minimum_;
    int maximum_;
    int step_;
    int anchor_;
};

}  // namespace cutloom
