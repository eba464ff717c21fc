#pragma once

#include <cstdio>
#include <string>

// Reads back everything written to a temporary stream.
inline std::string read_stream(FILE* f) {
    fflush(f);
    std::string out;
    rewind(f);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.append(buf, n);
    return out;
}
