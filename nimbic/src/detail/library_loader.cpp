#include "detail/library_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "nimbic/loader_error.h"

namespace nimbic::detail {

namespace {

std::string lastLoaderError(const std::string& fallback) {
    const char* text = dlerror();
    return text ? std::string(text) : fallback;
}

}  // namespace

std::string LibraryLoader::ownFolder() {
    Dl_info info{};
    std::string path;
    if (dladdr(reinterpret_cast<void*>(&LibraryLoader::ownFolder), &info) != 0 && info.dli_fname)
        path = info.dli_fname;
    // The main program may be named as it was started (a relative path); its real file is /proc/self/exe.
    if (path.empty() || path.front() != '/') {
        char exe[PATH_MAX] = {};
        const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        if (length <= 0) throw LoaderError("cannot find the folder of the running program");
        path.assign(exe, static_cast<std::size_t>(length));
    }
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? std::string() : path.substr(0, slash);
}

void* LibraryLoader::open(const std::string& fileName) {
    if (void* loaded = dlopen(fileName.c_str(), RTLD_NOW | RTLD_NOLOAD)) return loaded;
    const std::string path = ownFolder() + "/" + fileName;
    dlerror();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) throw LoaderError(lastLoaderError("cannot open " + path));
    return library;
}

LookupFunction LibraryLoader::lookupOf(void* library) {
    return [library](const char* symbol) -> void* {
        dlerror();
        void* address = dlsym(library, symbol);
        if (!address) throw LoaderError(lastLoaderError(std::string("undefined symbol: ") + symbol));
        return address;
    };
}

}  // namespace nimbic::detail
