#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

// Builds the locale `name` (e.g. "de_DE.UTF-8" from source "de_DE" and charmap "UTF-8") into a temporary
// folder with localedef and points LOCPATH at it, so tests can run under locales the machine lacks.
// Returns false when the locale cannot be built here.
inline bool build_test_locale(const std::string& source, const std::string& charmap,
                              const std::string& name) {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("framedeck-locales-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    if (!std::filesystem::exists(dir / name)) {
        std::string cmd =
            "localedef -i " + source + " -f " + charmap + " " + (dir / name).string() + " >/dev/null 2>&1";
        (void)std::system(cmd.c_str());
        if (!std::filesystem::exists(dir / name)) return false;
    }
    setenv("LOCPATH", dir.c_str(), 1);
    return true;
}
