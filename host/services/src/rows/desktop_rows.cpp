#include "desktop_rows.h"

#include <algorithm>
#include <filesystem>

#include "host/console_line.h"
#include "host/executable_search.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;

void DesktopRows::addRows(MethodTable& table) {
    // A path that is not a text opens nothing and answers null, like a missing file.
    table.add("showFileInExplorer", ArgumentRule::plain(ArgType::Text, Refusal::null()),
              [this](const Value& argument, MethodResult result) {
                  showFile(argument.asString());
                  result.success();
              });
    // Sandbox bookmarks do not exist here: every file stays reachable by its path.
    table.add("saveFileBookmark", ArgumentRule::ignored(),
              [](const Value&, MethodResult result) { result.success(true); });
    table.add("ffmpegPath", ArgumentRule::ignored(), [this](const Value&, MethodResult result) {
        if (std::optional<std::filesystem::path> ffmpeg = findExecutable("ffmpeg", searchPath_))
            result.success(ffmpeg->string());
        else
            result.success();
    });
}

void DesktopRows::showFile(const std::string& received) const {
    printConsoleLine("showFileInExplorer:" + received);
    std::string path = received;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::error_code error;
    // Only absolute paths: a relative one would name something under the host's working directory.
    const std::filesystem::path item(path);
    if (!item.is_absolute() || !std::filesystem::exists(item, error)) {
        printConsoleLine("文件不存在:" + path);
        return;
    }
    if (revealer_ != nullptr) revealer_->reveal(item.lexically_normal().string());
}

}  // namespace host
