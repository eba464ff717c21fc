#pragma once

#include <string>

#include <QString>

namespace cutloom {

// Writes a project text so that the file at path holds either its old content or the whole new text, never
// a part, and a kill at any instant leaves nothing else behind (AtomicFile::replace; a link is written
// through). An existing file keeps its permissions. Raises WorksError naming the path and the reason
// (missing folder, no permission, full disk); the old file is then untouched.
void saveWorksFile(const QString& path, const std::string& text);

// The bytes of a project file. Raises WorksError when it cannot be read or is larger than any project.
std::string readWorksFile(const QString& path);

}  // namespace cutloom
