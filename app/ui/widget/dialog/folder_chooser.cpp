/*
 * Splits a folder choice in two: one call opens the chooser and returns at once, the other
 * normalizes the picked path afterwards.
 */
#include "ui/widget/dialog/folder_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "embeded_plugin/embeded_platform.h"
#include "embeded_plugin/embeded_plugin.h"

namespace cutloom {

QFileDialog* openFolderChooser(QWidget* parent, const QString& title, const QString& start,
                               const QString& fallback) {
    auto* chooser = new QFileDialog(parent, title, QFileInfo(start).isDir() ? start : fallback);
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    // Returns before anything is picked; closing deletes the chooser, so keep the result in a
    // QPointer.
    chooser->open();
    return chooser;
}

QString acceptChosenFolder(const QString& folder) {
    if (folder.isEmpty()) return {};
    // "/a/b/../c/" becomes "/a/c", without touching the disk.
    const QString path = QDir::cleanPath(folder);
    if (EmbededPlatform::current() != nullptr) EmbededPlugin::saveFileBookmark(path.toStdString()).detach();
    return path;
}

}  // namespace cutloom
