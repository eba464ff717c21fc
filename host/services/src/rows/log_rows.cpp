/*
 * Hands the UI's log lines to the host's log, then answers null; the handler holds this, so the
 * rows must outlive the table's use of them.
 */
#include "log_rows.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;

void LogRows::addRows(MethodTable& table) {
    table.add(
        "writeLog",
        ArgumentRule::map({{"level", ArgType::Integer}, {"content", ArgType::Text}}, refusals::logArgError()),
        [this](const Value& argument, MethodResult result) {
            const ArgumentMap map(argument);
            log_.write(map.integer("level"), map.text("content"));
            result.success();
        });
}

}  // namespace host
