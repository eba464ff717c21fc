#pragma once

#include <QString>
#include <QStringList>

namespace cutloom {

// Whether the path names a project file of the older editor: its name ends in ".clw" (compared exactly).
bool isLegacyWorksFile(const QString& path);

// Converts an older project file into a ".clw2" file beside it: "name.clw2", or "name (n).clw2" with the
// first n from 1 whose file does not exist, so no file is ever replaced. Answers the new file's path. The
// old file is read with a size limit and never changed. Raises WorksError when the file cannot be read, is no
// older project, or cannot be converted or written; nothing is written then. Items left out for want of an
// identifier are named in warnings.
// folder: where the new file goes instead (the old one's folder may be read-only); empty: beside it.
QString convertLegacyWorks(const QString& path, QStringList* warnings = nullptr, const QString& folder = {});

}  // namespace cutloom
