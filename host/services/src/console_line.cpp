#include "host/console_line.h"

#include <cstdio>
#include <mutex>

namespace host {

void printConsoleLine(std::string_view line) {
    static std::mutex mutex;  // keeps each line whole between threads
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace host
