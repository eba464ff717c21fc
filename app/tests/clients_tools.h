#pragma once

// Programs the client tests run with an argument vector (no shell): ffmpeg makes media, ffprobe judges the
// files the host writes, pactl looks at the sound server; and the generated media set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "external_tools.h"

namespace clients_test {

using test_tools::ffmpeg;
using test_tools::ffprobe;
using test_tools::runProgram;

// The generated media set (tests/fixtures/make_media.sh), named by ctest's CUTLOOM_MEDIA_DIR.
inline std::string mediaPath(const std::string& name) {
    const char* dir = std::getenv("CUTLOOM_MEDIA_DIR");
    return std::string(dir != nullptr ? dir : "") + "/" + name;
}

#define CLIENTS_REQUIRE_MEDIA()                                                                       \
    do {                                                                                              \
        const char* dir = std::getenv("CUTLOOM_MEDIA_DIR");                                           \
        if (dir == nullptr || !std::filesystem::exists(std::string(dir) + "/tone.wav"))               \
            GTEST_SKIP() << "CUTLOOM_MEDIA_DIR is not set: run through ctest with the media fixture"; \
    } while (0)

// pactl with these arguments; its output without the trailing line break when it succeeds.
inline std::optional<std::string> pactl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "pactl");
    std::optional<std::string> output = runProgram(std::move(arguments));
    while (output && !output->empty() && (output->back() == '\n' || output->back() == ' '))
        output->pop_back();
    return output;
}

}  // namespace clients_test
