#pragma once

#include <filesystem>
#include <string>

#include "embedder/app_entry.h"
#include "embedder/export.h"

namespace embedder {

// The UI library, loaded from a full path (the executable's own folder by default; never the working
// directory) and entered through its C entries (app_entry.h). The library stays loaded for the rest of the
// process: widgets and callbacks made by it outlive this object.
class EMBEDDER_API AppLibrary {
  public:
    // The folder of the running executable (from /proc/self/exe); empty if it cannot be read.
    static std::filesystem::path executableDirectory();
    // Where the application's UI library is loaded from: kCutloomAppLibraryName beside the executable.
    static std::filesystem::path defaultPath() { return executableDirectory() / kCutloomAppLibraryName; }

    // Loads the library and resolves the entry, and the optional shutdown entry (kCutloomAppShutdownName);
    // on failure ok() is false and error() says why.
    static AppLibrary load(const std::filesystem::path& path,
                           const std::string& entryName = kCutloomAppEntryName);

    bool ok() const { return entry_ != nullptr; }
    const std::string& error() const { return error_; }
    bool hasShutdown() const { return shutdown_ != nullptr; }
    // Calls the entry (on the GUI thread). Answers the entry's result, or -1 when nothing was loaded.
    int enter(AppContext& context) const;
    // Calls the shutdown entry when the library has one (on the GUI thread). The engine calls it; see
    // Engine::shutdownApp.
    void leave(AppContext& context) const;

  private:
    CutloomAppEntry entry_ = nullptr;
    CutloomAppShutdown shutdown_ = nullptr;
    std::string error_;
};

}  // namespace embedder
