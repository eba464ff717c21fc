#include "works/works_file.h"

#include <QFile>

#include "app_config/atomic_file.h"
#include "works/works_document.h"
#include "works/works_error.h"

namespace cutloom {

namespace {

[[noreturn]] void fail(const char* what, const QString& path, const QString& reason) {
    throw WorksError(std::string(what) + " \"" + path.toStdString() + "\": " + reason.toStdString());
}

}  // namespace

void saveWorksFile(const QString& path, const std::string& text) {
    const AtomicFile::Result written =
        AtomicFile::replace(path, QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
    if (!written) fail("cannot write the project file", path, written.error);
}

std::string readWorksFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail("cannot read the project file", path, file.errorString());
    if (file.size() > WorksLimits::kMaxFileBytes)
        fail("cannot read the project file", path, QStringLiteral("larger than any project"));
    // Read in steps: the size of a special file or of one still growing is not to be trusted.
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got < 0) fail("cannot read the project file", path, file.errorString());
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        if (static_cast<std::int64_t>(text.size()) > WorksLimits::kMaxFileBytes)
            fail("cannot read the project file", path, QStringLiteral("larger than any project"));
    }
    return text;
}

}  // namespace cutloom
