#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "framedeck_api.h"

// File helpers of the library. Failures are reported by the result only; nothing is logged.
namespace fs {

// Every run of '/' and '\' (in any mix) becomes one '/'; the copy ends at the first zero byte.
FRAMEDECK_API std::string to_native_filepath(const std::string& path);
// True when stat() succeeded and filled `st`.
FRAMEDECK_API bool kivo_file_stat(const char* path, struct stat* st);
// Opens `path` after trimming '"', backspace, tab, line feed, carriage return and blanks from both ends.
FRAMEDECK_API FILE* kivo_fopen(const char* path, const char* mode);
// $TMPDIR normalised when set and not empty, else "/tmp".
FRAMEDECK_API std::string tmp_dir();
// 0 on success, -1 on failure.
FRAMEDECK_API int kivo_rename(const char* from, const char* to);
// True when the folder exists already; otherwise creates this one folder (no parents) with `mode`.
FRAMEDECK_API bool make_dir(const char* path, int mode);
FRAMEDECK_API bool is_dir_exist(const char* path);

}  // namespace fs
