#pragma once

#include <QDate>
#include <QString>

namespace cutloom {

// The application's version information, fixed when it is built.
struct AppVersionInfo {
    QString version;      // the project's version, e.g. "0.1.0"
    QString buildNumber;  // the build's number (the count of commits it is built from), e.g. "57"
    QDate buildDate;      // the day it was built; invalid when unknown

    // The information of this build.
    static AppVersionInfo current();

    // "1.4.2(build version:57)"
    QString versionText() const;
    // "2024.05.03"; empty without a date.
    QString dateText() const;
};

}  // namespace cutloom
