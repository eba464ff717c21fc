#pragma once

#include <QString>

namespace cutloom {

// The name tests of the create-project and archive dialogs (the export dialog has its own copy).

// Whether the name holds one of the nine characters * / | : < > ? " and backslash.
bool containsSpecialCharacters(const QString& name);
// Whether a name can stand for a file or folder inside the chosen folder: not empty, not "." or "..", no
// special character. ("." and ".." would put the project beside or above the folder.)
bool isUsableProjectName(const QString& name);

}  // namespace cutloom
