#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace cutloom {

// Opens Qt's own folder chooser (not the desktop's: the same on every desktop and drivable in tests) over the
// parent, starting at `start` or, when that is no folder, at `fallback`. Not modal to the application; it
// deletes itself when closed. The caller connects fileSelected.
QFileDialog* openFolderChooser(QWidget* parent, const QString& title, const QString& start,
                               const QString& fallback);

// What the three dialogs do with a chosen folder: the clean path, or empty for none; the host is told of it
// (not awaited; without a host client, as in tests, there is no one to tell).
QString acceptChosenFolder(const QString& folder);

}  // namespace cutloom
