#pragma once

#include <string>

#include "detail/native_detail.h"

namespace nimbic::detail {

// Opens one of our shared libraries by file name ("libnimbic_export.so"): the copy the host already loaded,
// found by soname without loading anything, else the file beside the module holding this code (libApp.so,
// or a test program), by absolute path. Never relative to the working directory. Throws LoaderError.
// Libraries are never closed: the handles live as long as the process.
class LibraryLoader {
  public:
    static void* open(const std::string& fileName);
    // The folder of the module holding this code, without a trailing slash.
    static std::string ownFolder();
    // The lookup function over an opened library.
    static LookupFunction lookupOf(void* library);
};

}  // namespace nimbic::detail
