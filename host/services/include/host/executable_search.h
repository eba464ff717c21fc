#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace host {

// The first regular, executable file called `name` in the folders of a PATH-style list, as an absolute path.
// Empty and relative entries are skipped: they would resolve against the working directory.
std::optional<std::filesystem::path> findExecutable(std::string_view name, std::string_view searchPath);

}  // namespace host
