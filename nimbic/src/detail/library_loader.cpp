/*
 * Opens shared libraries and resolves symbols in them, reporting final failures as LoaderError.
 * The handle from open() goes to lookupOf(), whose function then looks up one name per call.
 */
#include "detail/library_loader.h"

#include <dlfcn.h>

#include <filesystem>

#include "embedder/app_library.h"
#include "nimbic/loader_error.h"

namespace nimbic::detail {

namespace {

std::string lastLoaderError(const std::string& fallback) {
    // Reading dlerror() also clears it, so the text is fetched once and kept.
    const char* text = dlerror();
    return text ? std::string(text) : fallback;
}

}  // namespace

std::string LibraryLoader::ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryLoader::ownFolder), &info) != 0 && info.dli_fname &&
        info.dli_fname[0] == '/') {
        const std::string path = info.dli_fname;
        // "/opt/lib/libApp.so" gives "/opt/lib"; a file directly under the root gives an empty
        // string, so open() still builds "/name".
        return path.substr(0, path.rfind('/'));
    }
    // The main program may be named as it was started (a relative path); its real file is /proc/self/exe.
    const std::filesystem::path folder = embedder::AppLibrary::executableDirectory();
    if (folder.empty()) throw LoaderError("cannot find the folder of the running program");
    return folder == "/" ? std::string() : folder.string();
}

void* LibraryLoader::open(const std::string& fileName) {
    if (void* loaded = dlopen(fileName.c_str(), RTLD_NOW | RTLD_NOLOAD)) return loaded;
    const std::string path = ownFolder() + "/" + fileName;
    // Clears what the failed probe above left behind.
    dlerror();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) throw LoaderError(lastLoaderError("cannot open " + path));
    return library;
}

LookupFunction LibraryLoader::lookupOf(void* library) {
    return [library](const char* symbol) -> void* {
        dlerror();
        void* address = dlsym(library, symbol);
        // A null address counts as missing even when dlsym sets no error; the fallback then names
        // the symbol.
        if (!address) throw LoaderError(lastLoaderError(std::string("undefined symbol: ") + symbol));
        return address;
    };
}

}  // namespace nimbic::detail
