// What a test reads back from the folders and files the code under test wrote.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

namespace test_tools {

// The names in a folder (none when it is absent or unreadable).
inline std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// A file's bytes (empty when it cannot be read).
inline std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A scratch folder under /tmp holding "folder" (where the code under test writes) and "state", made the
// process's XDG_STATE_HOME so that the records of the editor's temporary names stay the test's own. All of it
// goes, and the variable with it, when the object goes.
class ScratchWithState {
  public:
    explicit ScratchWithState(const std::string& prefix) : root(made(prefix)), folder(root / "folder") {
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(root / "state");
        ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    }
    ~ScratchWithState() {
        ::unsetenv("XDG_STATE_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    ScratchWithState(const ScratchWithState&) = delete;
    ScratchWithState& operator=(const ScratchWithState&) = delete;

    const std::filesystem::path root;
    const std::filesystem::path folder;

  private:
    static std::filesystem::path made(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + ".XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder in /tmp");
        return pattern;
    }
};

}  // namespace test_tools
