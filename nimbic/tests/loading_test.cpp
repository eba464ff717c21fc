// Opening and binding per thread: use before initialising, initialising twice, a second thread binding for
// itself, libraries taken from our own folder whatever the working directory holds, every bound name
// exported, and a missing export failing at first use without being remembered.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "binding_test_support.h"
#include "detail/library_loader.h"
#include "detail/thread_binding.h"
#include "nimbic/gs_device_ffi.h"
#include "nimbic/gs_scene.h"
#include "nimbic/gs_view.h"
#include "nimbic/late_initialization_error.h"
#include "nimbic/loader_error.h"
#include "nimbic/nimbic.h"
#include "nimbic/nimbic_ffi.h"
#include "nimbic/nimbic_platform_interface.h"

namespace {

using nimbic::LateInitializationError;
using Kind = LateInitializationError::Kind;
using nimbictest::fileOf;
using nimbictest::onThread;

template <typename F>
void expectLateInitialization(F&& call, const std::string& field, Kind kind) {
    try {
        call();
        ADD_FAILURE() << "no error; expected one naming " << field;
    } catch (const LateInitializationError& error) {
        EXPECT_EQ(error.field(), field) << error.what();
        EXPECT_EQ(error.kind(), kind);
    }
}

// Runs first in this program: nothing is loaded yet, and the working directory holds planted files named
// like our libraries, which must never be picked up.
TEST(NimbicLoading, UseBeforeInitialisingThenLibrariesFromOurOwnFolder) {
    onThread([] {
        expectLateInitialization([] { nimbic::GsScene::create(16, 16); }, "_lookup", Kind::NotInitialized);
        expectLateInitialization([] { nimbic::GsDeviceFFI::gsDeviceEnter(); }, "_lookup",
                                 Kind::NotInitialized);
        // A view creation reads the plug-in entry first.
        expectLateInitialization([] { nimbic::GsView::create(16, 16, 0); }, "setTexturePtr",
                                 Kind::NotInitialized);
        expectLateInitialization([] { nimbic::NimbicPlatform::instance(); }, "_instance",
                                 Kind::NotInitialized);
    });
    EXPECT_EQ(dlopen("libnimbic_export.so", RTLD_NOW | RTLD_NOLOAD), nullptr) << "loaded before binding";

    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path planted =
        std::filesystem::temp_directory_path() / ("nimbic_binding_planted_" + std::to_string(getpid()));
    std::filesystem::create_directories(planted);
    for (const char* name : {"libnimbic_export.so", "libnimbic.so"})
        std::ofstream(planted / name) << "not a library";
    std::filesystem::current_path(planted);
    const std::string folder =
        std::filesystem::canonical(nimbic::detail::LibraryLoader::ownFolder()).string();
    onThread([&] {
        nimbic::NimbicCore::ensureInitialized();
        EXPECT_EQ(fileOf(nimbic::NimbicFFI::setTexturePtr().pointer()), folder + "/libnimbic.so");
        EXPECT_EQ(fileOf(nimbic::detail::threadBinding().coreLookup("createGsScene")),
                  folder + "/libnimbic_export.so");
    });
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(planted);
    EXPECT_EQ(folder, std::filesystem::canonical("/proc/self/exe").parent_path().string());
}

TEST(NimbicLoading, EachThreadInitialisesOnceForItself) {
    onThread([] {
        nimbic::NimbicCore::ensureInitialized();
        expectLateInitialization([] { nimbic::NimbicCore::ensureInitialized(); }, "setTexturePtr",
                                 Kind::AlreadyInitialized);
        // The first binding still works on this thread.
        EXPECT_FALSE(nimbic::NimbicFFI::setTexturePtr().isNull());
        nimbic::GsScene scene = nimbic::GsScene::create(8, 8);
        EXPECT_NE(scene.handle(), 0);
        // Another thread has its own statics: it is not initialised yet, and then initialises once.
        onThread([] {
            expectLateInitialization([] { nimbic::GsScene::create(8, 8); }, "_lookup", Kind::NotInitialized);
            nimbic::NimbicCore::ensureInitialized();
            EXPECT_NE(nimbic::GsScene::create(8, 8).handle(), 0);
        });
    });
}

TEST(NimbicLoading, EveryBoundNameIsExportedOnce) {
    onThread([] {
        nimbic::NimbicCore::ensureInitialized();
        const nimbic::detail::LookupFunction& lookup = nimbic::detail::threadBinding().coreLookup;
        std::size_t total = 0;
        std::set<std::string> names;
        for (std::size_t id = 0; id < nimbic::detail::kTableCount; ++id) {
            for (const char* name : nimbic::detail::tableSymbols(static_cast<nimbic::detail::TableId>(id))) {
                EXPECT_NO_THROW(lookup(name)) << name;
                names.insert(name);
                ++total;
            }
        }
        EXPECT_EQ(total, 94u);
        EXPECT_EQ(names.size(), 94u);
        EXPECT_TRUE(names.count("createSoundTouchContoller"));
        EXPECT_FALSE(names.count("gsItemIsHovered"));
    });
}

TEST(NimbicLoading, MissingExportFailsAtFirstUseAndIsNotRemembered) {
    onThread([] {
        using nimbic::detail::TableId;
        // An unused slot of the scene table, bound under a name the library does not export.
        constexpr std::size_t kSpareSlot = nimbic::detail::kMaxTableSlots - 1;
        EXPECT_THROW(nimbic::detail::bound<void()>(TableId::GsScene, kSpareSlot, "gsSceneNoSuchFunction"),
                     LateInitializationError);
        nimbic::NimbicCore::ensureInitialized();
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                nimbic::detail::bound<void()>(TableId::GsScene, kSpareSlot, "gsSceneNoSuchFunction");
                ADD_FAILURE() << "a missing export was bound";
            } catch (const nimbic::LoaderError& error) {
                EXPECT_NE(std::string(error.what()).find("gsSceneNoSuchFunction"), std::string::npos)
                    << error.what();
            }
            EXPECT_FALSE(nimbic::detail::threadBinding().table(TableId::GsScene).details[kSpareSlot]);
        }
    });
}

}  // namespace
