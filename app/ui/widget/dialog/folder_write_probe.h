#pragma once

#include <QString>

namespace cutloom {

// Whether new files can be written into the folder: a file of a fresh unique name is created there
// exclusively (so no existing file is ever opened, overwritten or removed), written with "test", found on
// disk and removed again. False on any failure, also when the folder is missing.
bool canWriteInto(const QString& folder);

}  // namespace cutloom
