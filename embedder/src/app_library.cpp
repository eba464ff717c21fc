/*
 * Opens the UI library with dlopen, looks up its entry and its shutdown function, and forwards
 * calls to them. A failed load still returns an object: its error text is set and logged, its
 * entry stays null, and enter() then answers -1.
 */
#include "embedder/app_library.h"

#include <dlfcn.h>

#include <system_error>

#include "embedder/log.h"

namespace embedder {

std::filesystem::path AppLibrary::executableDirectory() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return exe.parent_path();
}

AppLibrary AppLibrary::load(const std::filesystem::path& path, const std::string& entryName) {
    AppLibrary library;
    if (!path.is_absolute()) {
        library.error_ = "the UI library path is not absolute: " + path.string();
        logMessage(LogLevel::Error, library.error_);
        return library;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        library.error_ =
            "cannot load the UI library " + path.string() + ": " + (reason ? reason : "unknown error");
        logMessage(LogLevel::Error, library.error_);
        return library;
    }
    dlerror();
    void* symbol = dlsym(handle, entryName.c_str());
    if (symbol == nullptr) {
        library.error_ = "the UI library " + path.string() + " has no entry " + entryName;
        logMessage(LogLevel::Error, library.error_);
        // Only this failure path closes the handle. After a successful load the library stays
        // mapped, so the function pointers remain valid in copies of the object too.
        dlclose(handle);
        return library;
    }
    library.entry_ = reinterpret_cast<CutloomAppEntry>(symbol);
    // The shutdown function is optional: dlsym gives null when it is absent, and leave() then does
    // nothing.
    library.shutdown_ = reinterpret_cast<CutloomAppShutdown>(dlsym(handle, kCutloomAppShutdownName));
    return library;
}

int AppLibrary::enter(AppContext& context) const {
    if (entry_ == nullptr) return -1;
    return entry_(&context);
}

void AppLibrary::leave(AppContext& context) const {
    if (shutdown_ != nullptr) shutdown_(&context);
}

}  // namespace embedder
