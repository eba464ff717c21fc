/*
 * Wraps the C file calls with null checks and plain success results, and cleans up paths where a
 * function says so; the functions share no state.
 */
#include "utils/fs_utils.h"

#include <dirent.h>
#include <sys/types.h>

#include <cstdlib>
#include <cstring>

#include "utils/kivo_string.h"

namespace fs {

// The flag survives from one separator to the next, so "a\\/b" yields a single '/' between the
// names.
std::string to_native_filepath(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    bool in_separator = false;
    for (char c : path) {
        if (c == '\0') break;
        if (c == '/' || c == '\\') {
            if (!in_separator) out.push_back('/');
            in_separator = true;
        } else {
            out.push_back(c);
            in_separator = false;
        }
    }
    return out;
}

bool kivo_file_stat(const char* path, struct stat* st) {
    if (!path || !st) return false;
    return stat(path, st) == 0;
}

FILE* kivo_fopen(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    static const char kTrimmed[] = "\"\b\t\n\r ";
    // Trimming works on a writable copy, which leaves the caller's path unchanged and stays in
    // scope until fopen has run.
    std::string copy(path);
    char* trimmed = kivo::trim_begin2(kivo::trim_end2(copy.data(), kTrimmed), kTrimmed);
    return fopen(trimmed, mode);
}

std::string tmp_dir() {
    const char* env = getenv("TMPDIR");
    if (env && *env) return to_native_filepath(env);
    return "/tmp";
}

int kivo_rename(const char* from, const char* to) {
    if (!from || !to) return -1;
    return rename(from, to) == 0 ? 0 : -1;
}

bool is_dir_exist(const char* path) {
    if (!path) return false;
    DIR* dir = opendir(path);
    if (!dir) return false;
    closedir(dir);
    return true;
}

bool make_dir(const char* path, int mode) {
    if (!path) return false;
    // Checked first because mkdir fails on a folder that already exists.
    if (is_dir_exist(path)) return true;
    return mkdir(path, static_cast<mode_t>(mode)) == 0;
}

}  // namespace fs
