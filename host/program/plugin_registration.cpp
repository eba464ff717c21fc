#include "plugin_registration.h"

#include "nimbic_plugin/nimbic_plugin_api.h"

namespace host {

void registerGeneratedPlugins(embedder::Engine& engine) {
    // 1. files dropped from the desktop: the UI's widgets take Qt's drag-and-drop events.
    // 2. device information: QSysInfo.
    // 3. native file dialogs: QFileDialog.
    // 4. the texture bridge, the one plug-in with a channel of its own.
    NimbicPluginRegister(&engine.registrarFor("NimbicPlugin"));
    // 5. network information: nothing in the UI asks for it.
    // 6. application package information: QCoreApplication's name and version.
    // 7. standard per-user folders: QStandardPaths.
    // 8. screen information: QScreen.
    // 9. key-value preferences: QSettings.
    // 10. opening URLs in the browser: QDesktopServices.
    // 11. web view: nothing in the UI shows web content.
    // 12. desktop window manager: the main window's own QWidget interface.
}

}  // namespace host
