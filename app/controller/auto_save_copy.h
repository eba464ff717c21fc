#pragma once

#include <QDateTime>
#include <QString>

namespace cutloom {

// An auto-save copy left by an editor that no longer runs, as the restore offer shows it.
struct AutoSaveCopy {
    QString copy;     // the copy's file
    QString project;  // the project file it belongs to; empty for an untitled project
    bool archived = false;
    QDateTime written;  // when the copy was last written
    QString entry;      // the registry's record of it; empty for a copy named only by an older settings file
};

}  // namespace cutloom
