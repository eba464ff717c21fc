#include "works/works_file.h"

#include <QFile>

#include "app_config/atomic_file.h"
#include "app_config/local_file.h"
#include "app_config/local_path.h"
#include "works/works_document.h"
#include "works/works_error.h"

namespace cutloom {

namespace {

[[noreturn]] void fail(const char* what, const QString& path, const QString& reason) {
    throw WorksError(std::string(what) + " \"" + shownPath(path).toStdString() +
                     "\": " + reason.toStdString());
}

}  // namespace

void saveWorksFile(const QString& path, const std::string& text) {
    const AtomicFile::Result written =
        AtomicFile::replace(path, QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
    if (!written) fail("cannot write the project file", path, written.error);
}

std::string readWorksFile(const QString& path) {
    // Only a regular file, by the bytes of its name; read in steps, as its size is not to be trusted.
    const LocalFileRead file = readLocalFile(path, WorksLimits::kMaxFileBytes);
    if (!file.bytes) fail("cannot read the project file", path, file.error);
    return file.bytes->toStdString();
}

}  // namespace cutloom
