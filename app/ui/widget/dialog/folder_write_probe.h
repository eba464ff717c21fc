#pragma once

#include <QString>

namespace cutloom {

// Whether new files can be written into the folder: a file holding "test" is made there, named, found on
// disk and removed again (AtomicFile::probeFolder: no existing file is ever opened, overwritten or removed,
// and a kill meanwhile leaves nothing for good). False on any failure, also when the folder is missing.
bool canWriteInto(const QString& folder);

}  // namespace cutloom
