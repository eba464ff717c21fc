/*
 * Passes the folder unchanged to AtomicFile and returns its verdict.
 */
#include "folder_write_probe.h"

#include "app_config/atomic_file.h"

namespace cutloom {

bool canWriteInto(const QString& folder) {
    return AtomicFile::probeFolder(folder);
}

}  // namespace cutloom
