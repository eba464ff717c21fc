/*
 * Judges the whole text after each edit, in steps that run from the special texts to the form and
 * last to the value.
 */
#include "spin_box_input_filter.h"

#include "spin_box_grid.h"

namespace cutloom {
namespace {

// ^[+-]?[0-9]*$ with ASCII digits only.
bool isSignedDigits(const QString& text) {
    int i = 0;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) i = 1;
    for (; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) return false;
    }
    return true;
}

}  // namespace

SpinBoxInputFilter::SpinBoxInputFilter(int minimum, int maximum, QObject* parent)
    : QValidator(parent), minimum_(minimum), maximum_(maximum) {}

QValidator::State SpinBoxInputFilter::validate(QString& text, int&) const {
    // Acceptable, not Intermediate: a QLineEdit holds back returnPressed() while its validator
    // answers anything else.
    if (text.isEmpty()) return Acceptable;
    if (minimum_ < 0 && text == QLatin1String("-")) return Acceptable;
    if (!isSignedDigits(text)) return Invalid;
    // A lone "+" ends here, and a lone "-" when the minimum is 0 or more.
    if (text.size() == 1 && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) return Invalid;
    const qint64 value = SpinBoxGrid::textValue(text);
    if (minimum_ < 1 && value < minimum_) return Invalid;
    if (value > maximum_) return Invalid;
    return Acceptable;
}

}  // namespace cutloom
