#pragma once

#include <string>

#include "host/file_revealer.h"
#include "host/method_table.h"

namespace host {

// "showFileInExplorer", "saveFileBookmark" and "ffmpegPath": the desktop around the editor.
class DesktopRows {
  public:
    // revealer: may be null (nothing opens). searchPath: where the ffmpeg program is looked for.
    DesktopRows(FileRevealer* revealer, std::string searchPath)
        : revealer_(revealer), searchPath_(std::move(searchPath)) {}
    void addRows(MethodTable& table);

  private:
    void showFile(const std::string& received) const;

    FileRevealer* const revealer_;
    const std::string searchPath_;
};

}  // namespace host
