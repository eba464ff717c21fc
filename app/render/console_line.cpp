/*
 * Writes by length, so the text needs no terminating null.
 */
#include "render/console_line.h"

#include <cstdio>

namespace cutloom {

void consoleLine(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace cutloom
