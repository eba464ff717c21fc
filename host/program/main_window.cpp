/*
 * Sets the window's object name, language-dependent title and starting size at construction.
 */
#include "main_window.h"

#include "program_title.h"

namespace host {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("cutloomMainWindow");
    setWindowTitle(programTitle());
    resize(kInitialSize);
}

}  // namespace host
