#pragma once

#include <QColor>
#include <QDialog>

#include <functional>

class QColorDialog;
class QPushButton;

namespace cutloom {

// The subtitle panel's colour chooser: a modal box titled "Color" on a white ground holding Qt's colour
// picker without its own buttons or alpha, and our "OK" and "Cancel". Every colour the user moves to is
// reported at once (onMove); "OK" then calls onConfirm and closes, "Cancel" only closes. GUI thread only.
class ColorPickDialog : public QDialog {
    Q_OBJECT

  public:
    struct Options {
        QString title;
        QString confirm;
        QString cancel;
        QColor initial;
        std::function<void(const QColor&)> onMove;
        std::function<void()> onConfirm;
    };

    ColorPickDialog(Options options, QWidget* parent);

    QColorDialog* picker() const { return picker_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    Options options_;
    QColorDialog* picker_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace cutloom
