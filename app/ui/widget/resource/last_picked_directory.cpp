/*
 * Keeps one process-wide string in a function-local static, made on first use, which get copies
 * out and both setters overwrite.
 */
#include "ui/widget/resource/last_picked_directory.h"

#include <QFileInfo>

namespace cutloom {
namespace {

QString& folder() {
    static QString value;
    return value;
}

}  // namespace

QString LastPickedDirectory::get() {
    return folder();
}

void LastPickedDirectory::set(const QString& value) {
    folder() = value;
}

void LastPickedDirectory::setFromFile(const QString& path) {
    folder() = QFileInfo(path).absolutePath();
}

}  // namespace cutloom
