#pragma once

#include <functional>
#include <string_view>

#include "embedder/export.h"

namespace embedder {

enum class LogLevel { Warning, Error };

// Where the embedder writes its own log lines (standard error until the host installs a sink). The sink may
// be called from any thread; it must not call back into the embedder.
using LogSink = std::function<void(LogLevel level, std::string_view text)>;

EMBEDDER_API void setLogSink(LogSink sink);
EMBEDDER_API void logMessage(LogLevel level, std::string_view text);

}  // namespace embedder
