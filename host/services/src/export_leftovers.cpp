/*
 * Hands the removal of leftovers straight to OutputFile, keeping no state here.
 */
#include "host/export_leftovers.h"

#include "encode/output_file.h"

namespace host {

void removeExportLeftovers() {
    OutputFile::removeLeftovers();
}

}  // namespace host
