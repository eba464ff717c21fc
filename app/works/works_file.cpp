#include "works/works_file.h"

#include <QFile>
#include <QSaveFile>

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
    if (hasUndecodedBytes(path)) {
        // Qt's file classes cannot name it: written by the bytes of its name, in the same way.
        const QString error =
            saveLocalFile(path, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
        if (!error.isEmpty()) fail("cannot write the project file", path, error);
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) fail("cannot write the project file", path, file.errorString());
    const auto size = static_cast<qint64>(text.size());
    if (file.write(text.data(), size) != size) {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail("cannot write the project file", path, reason);
    }
    if (!file.commit()) fail("cannot write the project file", path, file.errorString());
}

std::string readWorksFile(const QString& path) {
    // Only a regular file, by the bytes of its name; read in steps, as its size is not to be trusted.
    const LocalFileRead file = readLocalFile(path, WorksLimits::kMaxFileBytes);
    if (!file.bytes) fail("cannot read the project file", path, file.error);
    return file.bytes->toStdString();
}

}  // namespace cutloom
