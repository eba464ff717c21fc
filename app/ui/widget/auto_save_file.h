#pragma once

#include <QString>

namespace cutloom {

// The auto-save copy of a project and the file it stands in for.

// The project file an auto-save copy restores to: the copy's folder joined with its file name, a leading
// "~temp_" removed ("/d/~temp_a.clw2" -> "/d/a.clw2"; a name without the prefix names the copy itself).
QString restoreTargetOf(const QString& autoSavePath);

// Moves the copy onto the target in one rename(2): the target is replaced atomically, so whatever happens
// either the old target or the restored copy is there. On failure both files stay as they were and the
// answer is the system's reason; on success an empty text.
QString replaceWithAutoSave(const QString& autoSavePath, const QString& target);

}  // namespace cutloom
