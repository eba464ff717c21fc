#pragma once

#include <QDialog>
#include <QSize>

namespace cutloom {

// The editor's dialog box: a frameless, fixed-size, modal window drawn as a white box with a thin black
// border, centred over its parent's window whenever it is shown. The message and progress dialogs build on
// it; so do the editor's other dialogs (create, archive, export, settings), each with its own title bar.
// GUI thread only.
class FramedDialog : public QDialog {
    Q_OBJECT

  public:
    FramedDialog(QSize size, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

}  // namespace cutloom
