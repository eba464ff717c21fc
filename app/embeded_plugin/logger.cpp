/*
 * Packs the numeric level and the text into one map and posts it to the host through the calling
 * thread's client.
 */
#include "embeded_plugin/logger.h"

#include "embeded_plugin/embeded_platform.h"

namespace cutloom {

void Logger::writeLog(LogLevel level, std::string text) {
    EmbededMethodChannel* client = EmbededPlatform::current();
    if (client == nullptr) return;
    client->post("writeLog", embedder::Value::Map{{"level", static_cast<std::int64_t>(level)},
                                                  {"content", std::move(text)}});
}

}  // namespace cutloom
