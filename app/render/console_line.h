#pragma once

#include <string_view>

namespace cutloom {

// Writes one diagnostic line to the console (standard output, flushed at once). Thread handles report their
// end this way ("PreviewThread onExit"); these lines never go to the host's log.
void consoleLine(std::string_view text);

}  // namespace cutloom
