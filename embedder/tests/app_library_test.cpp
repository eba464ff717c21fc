// Start-up: the UI library is loaded from the executable's folder and entered on the calling (GUI) thread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "embedder/app_library.h"
#include "embedder/engine.h"
#include "embedder/method_channel.h"
#include "support/loop_runner.h"

namespace embedder {
namespace {

const char* kTestApp = "libembedder_test_app.so";

TEST(AppLibrary, TheExecutableDirectoryIsThisTestsFolder) {
    const std::filesystem::path dir = AppLibrary::executableDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(std::filesystem::exists(dir / kTestApp)) << dir;
}

struct LoadFailure {
    const char* name;
    std::filesystem::path path;
    const char* entry;
    const char* expected;  // part of the error text
};

void PrintTo(const LoadFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class AppLibraryFailures : public ::testing::TestWithParam<LoadFailure> {};

TEST_P(AppLibraryFailures, AreClearErrorsAndNothingIsEntered) {
    AppLibrary library = AppLibrary::load(GetParam().path, GetParam().entry);
    EXPECT_FALSE(library.ok());
    EXPECT_NE(library.error().find(GetParam().expected), std::string::npos) << library.error();
    AppContext context;
    EXPECT_EQ(library.enter(context), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppLibraryFailures,
    ::testing::Values(LoadFailure{"missing_library", AppLibrary::executableDirectory() / "libNoSuchApp.so",
                                  kCutloomAppEntryName, "cannot load the UI library"},
                      LoadFailure{"missing_entry", AppLibrary::executableDirectory() / kTestApp,
                                  "no_such_entry", "has no entry"},
                      LoadFailure{"relative_path", "libembedder_test_app.so", kCutloomAppEntryName,
                                  "not absolute"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Engine, RegistersPluginsThenEntersTheAppOnTheCallingThreadWhateverTheWorkingDirectory) {
    testing::LoopRunner runner;
    auto engine = std::make_unique<Engine>(runner.loop());
    PluginRegistrar& nimbic = engine->registrarFor("NimbicPlugin");
    EXPECT_EQ(&engine->registrarFor("NimbicPlugin"), &nimbic);
    EXPECT_EQ(nimbic.messenger().role(), Messenger::Role::Platform);
    EXPECT_EQ(&nimbic.textures(), &engine->textures());

    // A working directory holding a broken library of the same name must not matter.
    const std::filesystem::path elsewhere = std::filesystem::temp_directory_path() / "embedder_cwd_test";
    std::filesystem::create_directories(elsewhere);
    std::ofstream(elsewhere / kTestApp) << "not a library";
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere);

    std::ostringstream self;
    self << std::this_thread::get_id();
    int entryResult = -1;
    char arg0[] = "cutloom";
    char* argv[] = {arg0, nullptr};
    AppLibrary app =
        engine->startApp(AppLibrary::executableDirectory() / kTestApp, nullptr, 1, argv, &entryResult);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(elsewhere);
    ASSERT_TRUE(app.ok()) << app.error();
    EXPECT_EQ(entryResult, 0);

    // The platform side reaches the handler that the entry installed on the UI side.
    MethodChannel channel(nimbic.messenger(), "app_test");
    std::optional<MethodResponse> response;
    ASSERT_TRUE(runner.run([&] {
        channel.invokeMethod("hello", {}, [&](const MethodResponse& answer) {
            response = answer;
            runner.finish();
        });
    }));
    ASSERT_TRUE(response && response->isSuccess());
    EXPECT_EQ(response->value().find("entryThread")->asString(), self.str());
    EXPECT_EQ(response->value().find("argc")->asInt(), 1);
    engine.reset();
}

TEST(Engine, AMissingAppIsReportedWithoutEnteringAnything) {
    testing::LoopRunner runner;
    Engine engine(runner.loop());
    int entryResult = 99;
    AppLibrary app = engine.startApp(AppLibrary::executableDirectory() / "libApp-missing.so", nullptr, 0,
                                     nullptr, &entryResult);
    EXPECT_FALSE(app.ok());
    EXPECT_NE(app.error().find("libApp-missing.so"), std::string::npos);
    EXPECT_EQ(entryResult, 99);
}

}  // namespace
}  // namespace embedder
