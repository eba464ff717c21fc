#pragma once

#include <string_view>

namespace host {

// Writes one diagnostic line of a host service to standard output (never to the log file) and flushes it.
// Any thread; lines of different threads never interleave.
void printConsoleLine(std::string_view line);

}  // namespace host
