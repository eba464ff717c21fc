#include "main_window.h"

namespace host {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("cutloomMainWindow");
    setWindowTitle(QStringLiteral("Cutloom"));
    resize(kInitialSize);
}

}  // namespace host
