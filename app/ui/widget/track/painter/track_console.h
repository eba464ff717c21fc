#pragma once

#include <QString>

namespace cutloom {

// Writes one diagnostic line of the timeline's waveform and thumbnail loading to the console (standard
// output, flushed at once); these lines never go to the host's log.
void trackConsoleLine(const QString& line);

}  // namespace cutloom
