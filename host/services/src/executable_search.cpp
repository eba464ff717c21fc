/*
 * Walks a colon-separated folder list from left to right and returns the first regular file of the
 * wanted name that this process may execute.
 */
#include "host/executable_search.h"

#include <unistd.h>

namespace host {

std::optional<std::filesystem::path> findExecutable(std::string_view name, std::string_view searchPath) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    while (true) {
        const std::size_t colon = searchPath.find(':');
        const std::filesystem::path folder(searchPath.substr(0, colon));
        // Empty and relative entries are skipped: "::bin:/usr/bin" searches only /usr/bin, so the
        // result never depends on the working directory.
        if (folder.is_absolute()) {
            const std::filesystem::path candidate = (folder / name).lexically_normal();
            std::error_code error;
            if (std::filesystem::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        searchPath.remove_prefix(colon + 1);
    }
}

}  // namespace host
