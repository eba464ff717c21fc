#pragma once

#include <QValidator>

namespace cutloom {

// The spin box's filter of typed text: an edit it calls Invalid is refused and the text stays as it was.
// It accepts an empty text, a lone "-" when the minimum is below 0, and optionally signed ASCII digits whose
// value is not above the maximum and, when the minimum is below 1, not below the minimum. (With a minimum of
// 1 or more, smaller values pass while typing, so that 3 can be typed on the way to 320 in a box whose
// minimum is 90; the box corrects them.)
class SpinBoxInputFilter : public QValidator {
    Q_OBJECT

  public:
    SpinBoxInputFilter(int minimum, int maximum, QObject* parent = nullptr);

    State validate(QString& text, int& position) const override;

  private:
    int minimum_;
    int maximum_;
};

}  // namespace cutloom
