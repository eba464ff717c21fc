/*
 * Compares the dynamic symbols that nm reports for the built library with a list file, in both
 * directions: a plain line has to be exported, and an exported name has to match a plain line or a
 * wildcard line. The library path and the list path come from two macros that the build must
 * define. Since nm is run through a shell, it has to be found on the PATH.
 */
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// Names that `nm -D --defined-only` lists for the built library.
std::set<std::string> ExportedNames() {
    std::set<std::string> names;
    const std::string command = std::string("nm -D --defined-only '") + NIMBIC_EXPORT_LIBRARY + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[4096];
    while (fgets(line, sizeof(line), pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        // The name is the last column of nm's output, so a line such as "0010 T foo" yields foo.
        const size_t space = text.rfind(' ');
        if (space != std::string::npos) names.insert(text.substr(space + 1));
    }
    // popen succeeds once the shell starts, so a missing nm or an unreadable library shows up here
    // as a non-zero exit status.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return names;
}

std::vector<std::string> ExpectedLines() {
    std::vector<std::string> lines;
    std::ifstream in(NIMBIC_EXPORTED_SYMBOLS);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
}

bool IsPattern(const std::string& line) {
    return line.find_first_of("*?") != std::string::npos;
}

TEST(ExportsTest, LibraryExportsExactlyTheListedNames) {
    const std::set<std::string> exported = ExportedNames();
    const std::vector<std::string> expected = ExpectedLines();
    // With both sets empty the loops below would have nothing to compare and the test would pass.
    ASSERT_FALSE(exported.empty());
    ASSERT_FALSE(expected.empty());

    for (const std::string& line : expected) {
        if (!IsPattern(line)) {
            EXPECT_EQ(exported.count(line), 1u) << "missing export " << line;
        }
    }
    for (const std::string& name : exported) {
        bool listed = false;
        for (const std::string& line : expected) {
            if (IsPattern(line) ? fnmatch(line.c_str(), name.c_str(), 0) == 0 : line == name) listed = true;
        }
        EXPECT_TRUE(listed) << "unexpected export " << name;
        // Plain names are C names: nothing mangled leaks out unless a C++ pattern lists it.
        bool by_pattern = false;
        for (const std::string& line : expected) {
            if (IsPattern(line) && fnmatch(line.c_str(), name.c_str(), 0) == 0) by_pattern = true;
        }
        if (!by_pattern) {
            // rfind with position 0 can match at the start only, which makes this a prefix test.
            EXPECT_NE(name.rfind("_Z", 0), 0u) << "mangled export " << name;
        }
    }
}

}  // namespace
