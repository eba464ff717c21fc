/*
 * Turns the level into a two-character prefix and prints the line, flushing at once so that it is
 * not left in the stdio buffer if the process dies next.
 */
#include "graphics/logger_std.h"

#include <cstdio>

void LoggerStd::Log(Level level, const char* text) {
    const char* prefix = "";
    switch (level) {
        case Level::Debug:
            prefix = "D:";
            break;
        case Level::Info:
            prefix = "I:";
            break;
        case Level::Warn:
            prefix = "W:";
            break;
        case Level::Error:
            prefix = "E:";
            break;
    }
    // One call per line keeps lines of different threads apart.
    fprintf(stdout, "%s%s\n", prefix, text ? text : "");
    fflush(stdout);
}
