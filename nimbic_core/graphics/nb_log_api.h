#pragma once

#include <stdarg.h>

#include "graphics/nb_export.h"

// Logging functions of the C interface; any thread. Exported levels: 40 Debug, 30 Info, 20 Warn, 10 Error.
typedef void (*nb_log_handler)(int level, const char* fmt, va_list args, void* user);

// Routes every later message of the media core to handler (null silences them). Returns the new hook as
// an opaque pointer that callers need not use.
NB_EXPORT void* nb_set_log_handle(nb_log_handler handler, void* user);

// Writes into the media core's log; levels other than 10, 20, 30 and 40 are ignored.
NB_EXPORT void nb_log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
NB_EXPORT void nb_log_va(int level, const char* fmt, va_list args);
