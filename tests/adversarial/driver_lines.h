// What the adversarial drivers share with the scripts that run them: settings from the environment, and
// lines on standard output that survive the process being killed right after.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace adversarial {

inline std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// One line straight to standard output: a killed process leaves every line it printed.
inline void say(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace adversarial
