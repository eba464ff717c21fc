#include "works/works_legacy_file.h"

#include "works/works_error.h"

namespace cutloom {

bool isLegacyWorksFile(const QString& path) {
    return path.endsWith(QStringLiteral(".clw"));
}

QString convertLegacyWorks(const QString& path) {
    throw WorksError("cannot convert \"" + path.toStdString() + "\": older projects are not supported yet");
}

}  // namespace cutloom
