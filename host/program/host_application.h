#pragma once

namespace host {

// The program: a QApplication that quits when its last window closes, the embedding with its platform
// thread, the main window, the host-service plug-in (registered first) and the other plug-ins, then the UI
// library entered inside the window. Answers the process's exit status: 0 after a normal close, non-zero
// when the UI library cannot be started (said on standard error, in the log and in a message box).
int runHostApplication(int argc, char** argv);

}  // namespace host
