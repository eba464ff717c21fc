// libnimbic.so exports exactly its two entries and does not depend on the media core library: it works on
// whatever EGL context its caller has current.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>

#include "nimbic_plugin/nimbic_plugin_api.h"

namespace {

// Runs the command through the shell and gathers its standard output. If the pipe cannot be opened
// the result is empty and the caller's checks have to fail on that; a non-zero exit status fails
// the test but still returns the text.
std::string commandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    // Lines longer than the buffer arrive in pieces and are joined again by appending.
    while (std::fgets(buffer, sizeof(buffer), pipe))
        output += buffer;
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

TEST(NimbicPluginLibrary, ExportsExactlyTheRegistrationEntryAndThePresentCallback) {
    const std::string listing =
        commandOutput(std::string("nm -D --defined-only '") + NIMBIC_PLUGIN_LIBRARY + "'");
    std::set<std::string> names;
    std::size_t start = 0;
    while (start < listing.size()) {
        const std::size_t end = listing.find('\n', start);
        // The symbol name is whatever follows the last space of a line. A final line without a
        // newline is taken to the end of the text.
        const std::string line = listing.substr(start, end - start);
        const std::size_t space = line.rfind(' ');
        if (space != std::string::npos) names.insert(line.substr(space + 1));
        start = end == std::string::npos ? listing.size() : end + 1;
    }
    EXPECT_EQ(names, (std::set<std::string>{"NimbicPluginCApiSetTexture", "NimbicPluginRegister"}));
}

TEST(NimbicPluginLibrary, EntriesBindByNameAndTheMediaCoreIsNotNeeded) {
    // RTLD_NOLOAD only finds a copy already in the process, so the addresses compared below belong
    // to the linked library.
    void* library = dlopen(NIMBIC_PLUGIN_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << "the test links the library";
    EXPECT_EQ(dlsym(library, "NimbicPluginCApiSetTexture"),
              reinterpret_cast<void*>(&NimbicPluginCApiSetTexture));
    EXPECT_EQ(dlsym(library, "NimbicPluginRegister"), reinterpret_cast<void*>(&NimbicPluginRegister));
    dlclose(library);
    const std::string dynamic = commandOutput(std::string("readelf -d '") + NIMBIC_PLUGIN_LIBRARY + "'");
    // Finding this entry also proves that readelf printed something, without which the absence
    // check below would pass on empty output.
    EXPECT_NE(dynamic.find("libOpenGL.so"), std::string::npos);
    EXPECT_EQ(dynamic.find("nimbic_export"), std::string::npos) << dynamic;
}

}  // namespace
