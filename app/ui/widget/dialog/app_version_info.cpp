#include "app_version_info.h"

// Generated at build time (app/cmake/ui_dialogs.cmake); only this file includes it, so a new build number
// or day recompiles this file alone.
#include "cutloom_build_info.h"

namespace cutloom {

AppVersionInfo AppVersionInfo::current() {
    return AppVersionInfo{
        QString::fromLatin1(build_info::kVersion), QString::fromLatin1(build_info::kBuildNumber),
        QDate::fromString(QString::fromLatin1(build_info::kBuildDate), QStringLiteral("yyyy.MM.dd"))};
}

QString AppVersionInfo::versionText() const {
    return version + QStringLiteral("(build version:") + buildNumber + QLatin1Char(')');
}

QString AppVersionInfo::dateText() const {
    return buildDate.isValid() ? buildDate.toString(QStringLiteral("yyyy.MM.dd")) : QString();
}

}  // namespace cutloom
