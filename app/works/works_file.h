#pragma once

#include <string>

#include <QString>

namespace cutloom {

// Writes a project text so that the file at path holds either its old content or the whole new text, never
// a part: the text goes to a temporary file in the same folder, is flushed to disk and renamed over the file
// (QSaveFile). An existing file keeps its permissions. Raises WorksError naming the path and the reason
// (missing folder, no permission, full disk); the old file is then untouched.
void saveWorksFile(const QString& path, const std::string& text);

// The bytes of a project file. Raises WorksError when it cannot be read or is larger than any project.
std::string readWorksFile(const QString& path);

}  // namespace cutloom
