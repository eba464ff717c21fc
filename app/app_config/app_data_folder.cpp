/*
 * Joins the data home, taken from the environment, to the same folder name that the settings
 * file's path uses.
 */
#include "app_config/app_data_folder.h"

#include <QDir>

#include "app_config/app_config.h"

namespace cutloom {

QString appDataFolder() {
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(dataHome)) dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + u'/' + AppConfig::kFolderName.toString();
}

}  // namespace cutloom
