#pragma once

#include <QColor>

#include "ui/widget/parts/framed_dialog.h"

class QAbstractButton;
class QColorDialog;
class QLabel;

namespace cutloom {

// The colour picker of the subtitle template dialog: the toolkit's colour chooser (saturation and value
// area, hue strip, RGB and HSV values, hex field, no alpha) between a "Color" title and OK and Cancel. Every
// change of the chooser is reported through colorChanged at once; OK emits confirmed and closes, Cancel and
// Esc only close, so the caller keeps the last picked colour for the next opening either way.
//
// Texts come from the localization scope above the parent. Callers show it with open() and let it delete
// itself on close. GUI thread only.
class SubtitleColorPicker : public FramedDialog {
    Q_OBJECT

  public:
    SubtitleColorPicker(QColor start, QWidget* parent);

    QColorDialog* chooser() const { return chooser_; }
    QLabel* title() const { return title_; }
    QAbstractButton* okButton() const { return ok_; }
    QAbstractButton* cancelButton() const { return cancel_; }

  signals:
    void colorChanged(const QColor& color);
    void confirmed();

  private:
    QColorDialog* chooser_ = nullptr;
    QLabel* title_ = nullptr;
    QAbstractButton* ok_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
};

}  // namespace cutloom
