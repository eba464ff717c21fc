// When the host has already loaded our libraries (the shipped layout), every thread binds that copy, found by
// soname, and loads nothing else: here the "host" copies live in a folder of their own.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "binding_test_support.h"
#include "detail/library_loader.h"
#include "detail/thread_binding.h"
#include "nimbic/nimbic.h"
#include "nimbic/nimbic_ffi.h"

namespace {

using nimbictest::fileOf;

TEST(NimbicHostCopy, ThreadsBindTheCopyTheHostLoaded) {
    namespace fs = std::filesystem;
    const fs::path ours = nimbic::detail::LibraryLoader::ownFolder();
    const fs::path host = fs::temp_directory_path() / ("nimbic_binding_host_" + std::to_string(getpid()));
    fs::create_directories(host);
    // The host links the embedder, which the plug-in needs.
    ASSERT_NE(dlopen((ours / "libembedder.so").c_str(), RTLD_NOW | RTLD_GLOBAL), nullptr) << dlerror();
    for (const char* name : {"libnimbic_export.so", "libnimbic.so"}) {
        fs::copy_file(ours / name, host / name, fs::copy_options::overwrite_existing);
        ASSERT_NE(dlopen((host / name).c_str(), RTLD_NOW | RTLD_GLOBAL), nullptr) << dlerror();
    }
    const std::string hostFolder = fs::canonical(host).string();
    for (int thread = 0; thread < 2; ++thread) {
        std::thread([&] {
            nimbic::NimbicCore::ensureInitialized();
            EXPECT_EQ(fileOf(nimbic::NimbicFFI::setTexturePtr().pointer()), hostFolder + "/libnimbic.so");
            EXPECT_EQ(fileOf(nimbic::detail::threadBinding().coreLookup("createGsScene")),
                      hostFolder + "/libnimbic_export.so");
        }).join();
    }
    EXPECT_EQ(dlopen((ours / "libnimbic_export.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the copy beside this program was never loaded";
    fs::remove_all(host);
}

}  // namespace
