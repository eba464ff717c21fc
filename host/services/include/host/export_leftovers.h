#pragma once

namespace host {

// At the program's start, before any export: removes the temporary files that exports of a killed process
// left in their folders (recorded while they existed; only files of the writer's own temporary name).
void removeExportLeftovers();

}  // namespace host
