// Start-up: the UI library is loaded from the executable's folder and entered on the calling (GUI) thread.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "embedder/app_library.h"
#include "embedder/engine.h"
#include "embedder/method_channel.h"
#include "support/loop_runner.h"

namespace embedder {
namespace {

// A bare file name; the tests join it to executableDirectory() wherever the load should succeed in
// finding it.
const char* kTestApp = "libembedder_test_app.so";

// The other tests build their library paths from this folder, so a failure here explains theirs.
TEST(AppLibrary, TheExecutableDirectoryIsThisTestsFolder) {
    const std::filesystem::path dir = AppLibrary::executableDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(std::filesystem::exists(dir / kTestApp)) << dir;
}

// One load that must fail; `name` also becomes the suffix of the generated test's name.
struct LoadFailure {
    const char* name;
    std::filesystem::path path;
    const char* entry;
    const char* expected;  // part of the error text
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const LoadFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class AppLibraryFailures : public ::testing::TestWithParam<LoadFailure> {};

// A failed load still gives an object that can be used: it carries an error text, and enter()
// answers -1 without running an entry.
TEST_P(AppLibraryFailures, AreClearErrorsAndNothingIsEntered) {
    AppLibrary library = AppLibrary::load(GetParam().path, GetParam().entry);
    EXPECT_FALSE(library.ok());
    EXPECT_NE(library.error().find(GetParam().expected), std::string::npos) << library.error();
    AppContext context;
    EXPECT_EQ(library.enter(context), -1);
}

// Each case fails at a different step: no file at the path, a library that loads but lacks the
// symbol, and a path refused for its form although the file lies beside the executable.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppLibraryFailures,
    ::testing::Values(LoadFailure{"missing_library", AppLibrary::executableDirectory() / "libNoSuchApp.so",
                                  kCutloomAppEntryName, "cannot load the UI library"},
                      LoadFailure{"missing_entry", AppLibrary::executableDirectory() / kTestApp,
                                  "no_such_entry", "has no entry"},
                      LoadFailure{"relative_path", "libembedder_test_app.so", kCutloomAppEntryName,
                                  "not absolute"}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers the whole start: registrars first, then the entry on this thread, then a call that
// crosses from the platform side to the handler installed by the entry.
TEST(Engine, RegistersPluginsThenEntersTheAppOnTheCallingThreadWhateverTheWorkingDirectory) {
    testing::LoopRunner runner;
    auto engine = std::make_unique<Engine>(runner.loop());
    PluginRegistrar& nimbic = engine->registrarFor("NimbicPlugin");
    // Compared by address: asking again under the same name must return the same registrar, not an
    // equal one.
    EXPECT_EQ(&engine->registrarFor("NimbicPlugin"), &nimbic);
    EXPECT_EQ(nimbic.messenger().role(), Messenger::Role::Platform);
    EXPECT_EQ(&nimbic.textures(), &engine->textures());

    // A working directory holding a broken library of the same name must not matter.
    const std::filesystem::path elsewhere = std::filesystem::temp_directory_path() / "embedder_cwd_test";
    std::filesystem::create_directories(elsewhere);
    std::ofstream(elsewhere / kTestApp) << "not a library";
    // The working directory belongs to the whole process, so it is remembered here and put back
    // before the first check that can leave the test.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere);

    // A thread id travels in a Value only as text, so this thread's id is printed the same way for
    // the comparison below.
    std::ostringstream self;
    self << std::this_thread::get_id();
    // Starts at a value other than the expected 0, so a result that was never written fails the
    // test.
    int entryResult = -1;
    // A writable array, since argv takes char*; the closing nullptr is not counted in argc, which
    // stays 1.
    char arg0[] = "cutloom";
    char* argv[] = {arg0, nullptr};
    AppLibrary app =
        engine->startApp(AppLibrary::executableDirectory() / kTestApp, nullptr, 1, argv, &entryResult);
    // Undone before the ASSERT below: a failing ASSERT returns at once and would leave later tests
    // in the wrong folder.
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
    // The engine ends here, while the channel, the library object and the loop still exist.
    engine.reset();
}

TEST(Engine, AMissingAppIsReportedWithoutEnteringAnything) {
    testing::LoopRunner runner;
    Engine engine(runner.loop());
    // Neither 0 nor -1, so finding 99 afterwards proves that no result was written.
    int entryResult = 99;
    AppLibrary app = engine.startApp(AppLibrary::executableDirectory() / "libApp-missing.so", nullptr, 0,
                                     nullptr, &entryResult);
    EXPECT_FALSE(app.ok());
    EXPECT_NE(app.error().find("libApp-missing.so"), std::string::npos);
    EXPECT_EQ(entryResult, 99);
}

// How often the stand-in App's shutdown entry has run in this process.
int appShutdowns() {
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so asking never
    // loads it. A handle obtained this way still counts as a reference, which dlclose() below
    // returns.
    void* handle = dlopen((AppLibrary::executableDirectory() / kTestApp).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return 0;  // never loaded: never entered
    auto count = reinterpret_cast<int (*)()>(dlsym(handle, "embedder_test_app_shutdowns"));
    // A library without the counter gives -1, which cannot pass for "no shutdown yet".
    const int shutdowns = count != nullptr ? count() : -1;
    dlclose(handle);
    return shutdowns;
}

// How the engine ends: the host asks for the App's shutdown first, the destructor does, or no App started.
enum class Ending { HostShutsTheAppDown, EngineDestroyed, NoAppStarted };

class AppShutdown : public ::testing::TestWithParam<Ending> {};

// The shutdown counter lives as long as the loaded library and carries over between cases, so the
// test compares with the count taken at its start, not with a fixed number.
TEST_P(AppShutdown, RunsOnceBeforeTheEngineGoesWhileTheChannelsStillWork) {
    const Ending ending = GetParam();
    testing::LoopRunner runner;
    auto engine = std::make_unique<Engine>(runner.loop());
    std::mutex mutex;
    std::vector<std::string> heard;  // guarded by mutex: written on the platform thread
    MethodChannel host(engine->platformMessenger(), "app_test");
    host.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        {
            std::lock_guard lock(mutex);
            heard.push_back(call.method + ":" + call.argument.toDebugString());
        }
        result.success();
        // Posted after `heard` is written, so run() cannot return before the entry is there. If
        // the message comes before run() starts, the task waits in the queue.
        runner.loop()->post([&] { runner.finish(); });  // platform thread -> test loop
    });
    const int before = appShutdowns();
    if (ending != Ending::NoAppStarted) {
        AppLibrary app = engine->startApp(AppLibrary::executableDirectory() / kTestApp, nullptr, 0, nullptr);
        ASSERT_TRUE(app.ok()) << app.error();
        EXPECT_TRUE(app.hasShutdown());
    }
    if (ending == Ending::HostShutsTheAppDown) {
        engine->shutdownApp();
        // Read straight after the call: shutdownApp() must have run the entry by the time it
        // returns.
        EXPECT_EQ(appShutdowns(), before + 1);
        ASSERT_TRUE(runner.run([] {}));  // until the App's last word reached the host side
        {
            std::lock_guard lock(mutex);
            // With a count of 0 before, the App must have said "goodbye:1", and said it once.
            EXPECT_EQ(heard, std::vector<std::string>{"goodbye:" + std::to_string(before + 1)});
        }
        // The App's handler is gone: the host's calls now answer not-implemented.
        std::optional<MethodResponse> response;
        ASSERT_TRUE(runner.run([&] {
            host.invokeMethod("hello", {}, [&](const MethodResponse& answer) {
                response = answer;
                runner.finish();
            });
        }));
        ASSERT_TRUE(response);
        EXPECT_TRUE(response->isNotImplemented()) << response->toDebugString();
        // The final count below shows that this second request did not run the entry again.
        engine->shutdownApp();  // once only
    }
    // Reset by hand while the locals captured by the host handler are alive, since the App may
    // still call that handler during its shutdown.
    engine.reset();
    // From a count of 1, destroying an engine with a started App gives 2; without an App it stays
    // 1.
    EXPECT_EQ(appShutdowns(), before + (ending == Ending::NoAppStarted ? 0 : 1));
}

// The generated names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Endings, AppShutdown,
                         ::testing::Values(Ending::HostShutsTheAppDown, Ending::EngineDestroyed,
                                           Ending::NoAppStarted),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Ending::HostShutsTheAppDown:
                                     return std::string("host_shuts_the_app_down");
                                 case Ending::EngineDestroyed:
                                     return std::string("engine_destroyed");
                                 case Ending::NoAppStarted:
                                     break;
                             }
                             return std::string("no_app_started");
                         });

}  // namespace
}  // namespace embedder
