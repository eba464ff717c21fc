#pragma once

#include <QMainWindow>
#include <QSize>

namespace host {

// The program's one window. The UI library builds its widgets inside it and later sets its size, minimum
// size and close handling itself; until then it opens at its initial frame. Closing it ends the program.
class MainWindow : public QMainWindow {
  public:
    static constexpr QSize kInitialSize{1280, 760};

    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace host
