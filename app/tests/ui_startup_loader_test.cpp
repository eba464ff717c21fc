// The settings loader against the real asset bundle and a host on the embedder's channel: the 17 programs in
// table order, the 34 stickers installed once (a changed one stays, a deleted one returns), the settings read
// as defaults from a missing file, every failure naming its path, and the font list deduplicated in the
// host's order, ending silently at the first bad answer (also with the real host's font service).
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <set>
#include <string>
#include <variant>

#include "asset_bundle.h"
#include "embedder/method_channel.h"
#include "embedder/qt/qt_embedding.h"
#include "host/host_methods.h"
#include "host/host_plugin.h"
#include "ui/widget/settings_loader.h"
#include "ui_startup_support.h"

namespace {

using namespace uitest;
using embedder::MethodCall;
using embedder::MethodResult;
using embedder::Value;

// Runs during static initialisation, before the test main starts any test. The variable exists
// only so that the call has an initialiser to sit in; GoogleTest owns the environment and deletes
// it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_startup_loader"));

// Both parameters are taken by value because the coroutine is detached: the task and the result
// slot then live in its frame for as long as it is suspended. The slot is filled only when the
// task returns a value.
template <typename T>
embedder::Task<void> storeInto(embedder::Task<T> task, std::shared_ptr<std::optional<T>> out) {
    *out = co_await std::move(task);
}

// Runs a task of the GUI thread to its end (the host's answers arrive through the GUI loop).
template <typename T>
std::optional<T> run(embedder::Task<T> task) {
    // The slot is shared, not a plain local, since the detached coroutine may still be suspended
    // when the wait ends. It can then write its late result into memory that still exists, while
    // the caller has already received an empty optional.
    auto out = std::make_shared<std::optional<T>>();
    storeInto(std::move(task), out).detach();
    waitUntil([&] { return out->has_value(); });
    return *out;
}

// A missing file and an empty one both give an empty array, so a sticker that was not installed
// shows up as a mismatch with the bytes of its asset.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Registered {
    std::string name;
    std::string vertex;
    std::string fragment;
};

// Each test gets its own temporary folder, embedding and scripted host. Tests adjust options_ or
// the host's answers first and then call load(), because the loader is built from options_ at that
// moment.
class LoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        options_.readAsset = [](const QString& path) { return AssetBundle::read(path); };
        // Records the calls in the order they arrive, which is what lets a test compare
        // registered_ index by index with the program table. Nothing clears the list between two
        // loads of one test.
        options_.addShader = [this](const std::string& name, const std::string& vertex,
                                    const std::string& fragment) {
            registered_.push_back({name, vertex, fragment});
        };
        // Neither this folder nor the one of the settings file is created here, so a first load
        // has to make both itself.
        options_.dataFolder = folder_.filePath(QStringLiteral("data/Cutloom"));
        options_.settingsPath = folder_.filePath(QStringLiteral("config/Cutloom/AppConfig.ini"));
        // A host that knows two families.
        answerFonts(Value::List{Value("Sans A"), Value("Serif B")}, {{"Sans A", 1}, {"Serif B", 134}});
    }
    void TearDown() override { host_.setMethodCallHandler(nullptr); }

    // The host's font answers: the family list, and the character set of each name (a name without one
    // answers an error).
    void answerFonts(Value families, std::map<std::string, Value> charSets) {
        // Replaces the earlier handler, so a test can override the answers given in SetUp. The
        // handler owns its copies of both arguments. Every method other than getFamilyNames is
        // treated as a request for the character set of its fontName argument.
        host_.setMethodCallHandler([families = std::move(families), charSets = std::move(charSets)](
                                       const MethodCall& call, MethodResult result) {
            if (call.method == "getFamilyNames") {
                result.success(families);
                return;
            }
            const auto found = charSets.find(call.argument.asMap().at("fontName").asString());
            if (found == charSets.end()) {
                result.error("Failed", "no such font");
            } else {
                result.success(found->second);
            }
        });
    }

    std::variant<LoadedSettings, LoaderFailure> load() {
        SettingsLoader loader(options_, embedding_.engine().uiMessenger());
        std::optional<std::variant<LoadedSettings, LoaderFailure>> result = run(loader.load());
        EXPECT_TRUE(result.has_value()) << "the loader did not finish";
        return result.value_or(LoaderFailure{QStringLiteral("<none>"), QStringLiteral("unfinished")});
    }

    // The index counts from 0 in the sticker list and is not checked, so it has to be below the
    // list's size.
    QString installed(int index) const {
        return SettingsLoader::stickerDestination(options_.dataFolder,
                                                  SettingsLoader::stickerAssets()[index]);
    }

    // Members are destroyed in reverse order: the channel goes before the embedding whose
    // messenger it uses, and the temporary folder is removed last.
    QTemporaryDir folder_;
    embedder::QtEmbedding embedding_;
    embedder::MethodChannel host_{embedding_.engine().platformMessenger(), "KivoEmbeded"};
    SettingsLoader::Options options_;
    std::vector<Registered> registered_;
};

TEST_F(LoaderTest, FirstStartRegistersTheProgramsInstallsTheStickersAndReadsDefaults) {
    const std::variant<LoadedSettings, LoaderFailure> result = load();
    // The streamed message is evaluated only when the assertion fails, so std::get<LoaderFailure>
    // is reached only when the variant really holds a failure.
    ASSERT_TRUE(std::holds_alternative<LoadedSettings>(result))
        << std::get<LoaderFailure>(result).path.toStdString();
    const LoadedSettings& loaded = std::get<LoadedSettings>(result);

    // A fatal check, because the loop below uses the same index for the table and would run past
    // its end if more programs had been registered.
    ASSERT_EQ(registered_.size(), SettingsLoader::kShaderPrograms.size());
    const std::string vertex = AssetBundle::read(QStringLiteral("assets/glsl/tex.v.glsl")).toStdString();
    const std::string sliceVertex =
        AssetBundle::read(QStringLiteral("assets/glsl/slice.v.glsl")).toStdString();
    for (std::size_t i = 0; i < registered_.size(); ++i) {
        const char* program = SettingsLoader::kShaderPrograms[i];
        EXPECT_EQ(registered_[i].name, program) << "table order";
        // Entries 0, 1 and 2 are paired with the slice vertex shader and entry 3 onwards with the
        // common one, so moving a program across that border in the table changes the vertex
        // source it gets.
        EXPECT_EQ(registered_[i].vertex, i < 3 ? sliceVertex : vertex) << program << ": the slices' own";
        EXPECT_EQ(registered_[i].fragment,
                  AssetBundle::read(SettingsLoader::fragmentShaderPath(program)).toStdString())
            << program;
    }
    // The loop compares the loader with its own table and would still pass if the table were
    // reordered; naming the first and last program pins the order from outside.
    EXPECT_EQ(std::string(SettingsLoader::kShaderPrograms.front()), "i420_bt709");
    EXPECT_EQ(std::string(SettingsLoader::kShaderPrograms.back()), "trans_move");

    const QStringList& stickers = SettingsLoader::stickerAssets();
    ASSERT_EQ(stickers.size(), 34);
    for (int i = 0; i < stickers.size(); ++i)
        EXPECT_EQ(readFile(installed(i)), AssetBundle::read(stickers[i])) << stickers[i].toStdString();
    // Indexes count from 0: 2 is arrowhead_3.gif and 33 is the last of the 34. The literal paths
    // pin the layout, which the loop above takes from stickerDestination on both sides of the
    // copy.
    EXPECT_EQ(installed(2), options_.dataFolder + QStringLiteral("/gif/arrowhead/arrowhead_3.gif"));
    EXPECT_EQ(installed(33), options_.dataFolder + QStringLiteral("/gif/json/starts_transparent.json"));

    // The inner path() yields the parent folder of the settings file, and the outer QFileInfo asks
    // whether that folder exists.
    EXPECT_TRUE(QFileInfo(QFileInfo(options_.settingsPath).path()).isDir()) << "the settings folder is made";
    EXPECT_EQ(loaded.config.path, options_.settingsPath);
    EXPECT_TRUE(loaded.config.document.sections().empty()) << "no file: every setting takes its default";
    EXPECT_EQ(loaded.fonts,
              (std::vector<FontData>{{QStringLiteral("Sans A"), 1}, {QStringLiteral("Serif B"), 134}}));
}

TEST_F(LoaderTest, AStickerTheUserChangedStaysAndADeletedOneComesBack) {
    // The first load puts all stickers in place; the edits that follow are then seen by the second
    // load as the user's own.
    ASSERT_TRUE(std::holds_alternative<LoadedSettings>(load()));
    {
        // The inner scope closes the file, so "mine" is on disk before the second load looks at
        // it.
        QFile changed(installed(7));
        ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        changed.write("mine");
    }
    ASSERT_TRUE(QFile::remove(installed(30)));
    // Removes the folder along with its files, so the second load must create the folder again
    // before it can write. Sticker 7 has to lie outside this folder, or its changed bytes would be
    // lost here.
    ASSERT_TRUE(QDir(QFileInfo(installed(0)).path()).removeRecursively());  // a whole series

    ASSERT_TRUE(std::holds_alternative<LoadedSettings>(load()));
    EXPECT_EQ(readFile(installed(7)), QByteArray("mine"));
    EXPECT_EQ(readFile(installed(30)), AssetBundle::read(SettingsLoader::stickerAssets()[30]));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(readFile(installed(i)), AssetBundle::read(SettingsLoader::stickerAssets()[i]));
}

TEST_F(LoaderTest, SettingsOfAnExistingFileAreRead) {
    // Opening a QFile for writing does not create missing folders, and no load has run yet that
    // could have made this one.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(options_.settingsPath).path()));
    QFile file(options_.settingsPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[AutoSave]\npath = /p/~temp_a.clw2\n");
    file.close();
    const std::variant<LoadedSettings, LoaderFailure> result = load();
    ASSERT_TRUE(std::holds_alternative<LoadedSettings>(result));
    // The comparison is between optionals, so a key that is absent differs from one whose value is
    // empty.
    EXPECT_EQ(std::get<LoadedSettings>(result).config.document.value(u"AutoSave", u"path"),
              std::optional<QString>(QStringLiteral("/p/~temp_a.clw2")));
}

// Each row sets up one cause of failure, either a missing asset or a blocked folder.
// programsRegistered tells whether the failure comes after the shader stage.
struct FailureCase {
    const char* name;
    const char* missingAsset;  // read fails for this asset; null: none
    bool blockStickerFolder;   // a file where the stickers' folder must go
    bool programsRegistered;
};

// GoogleTest finds this through the argument's namespace and prints the case name in place of the
// raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class LoaderFailures : public LoaderTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoaderFailures, FailNamingThePath) {
    const FailureCase& c = GetParam();
    QString expectedPath;
    if (c.missingAsset != nullptr) {
        const QString missing = QLatin1String(c.missingAsset);
        expectedPath = missing;
        // The name is captured by value because this lambda stays in options_ after the enclosing
        // block has ended.
        options_.readAsset = [missing](const QString& path) {
            if (path == missing) throw AssetMissingError(path);
            return AssetBundle::read(path);
        };
    }
    if (c.blockStickerFolder) {
        // The data folder itself must exist for the blocking file to be created in it. A plain
        // file called gif then makes it impossible to create gif/arrowhead, and that folder, not
        // the blocking file, is the path expected in the failure.
        ASSERT_TRUE(QDir().mkpath(options_.dataFolder));
        QFile blocker(options_.dataFolder + QStringLiteral("/gif"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        expectedPath = options_.dataFolder + QStringLiteral("/gif/arrowhead");
    }
    const std::variant<LoadedSettings, LoaderFailure> result = load();
    ASSERT_TRUE(std::holds_alternative<LoaderFailure>(result));
    const LoaderFailure& failure = std::get<LoaderFailure>(result);
    EXPECT_EQ(failure.path, expectedPath);
    EXPECT_FALSE(failure.reason.isEmpty());
    // With trans_move's source missing, the last in the table, the count must be 0 and not 16. A
    // loader that registered each program as it was read would fail that row.
    EXPECT_EQ(registered_.size(), c.programsRegistered ? SettingsLoader::kShaderPrograms.size() : 0u)
        << "programs are registered only once every source was read";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LoaderFailures,
    ::testing::Values(FailureCase{"VertexShader", "assets/glsl/tex.v.glsl", false, false},
                      FailureCase{"SliceVertexShader", "assets/glsl/slice.v.glsl", false, false},
                      FailureCase{"FragmentShader", "assets/glsl/clip_box.p.glsl", false, false},
                      FailureCase{"LastFragmentShader", "assets/glsl/trans_move.p.glsl", false, false},
                      FailureCase{"StickerAsset", "assets/images/gif/json/party_face.json", false, true},
                      FailureCase{"StickerFolder", nullptr, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The host answers with families and charSets; a family without an entry in charSets gets an error
// answer.
struct FontCase {
    const char* name;
    Value families;
    std::map<std::string, Value> charSets;
    std::vector<FontData> expected;
};

void PrintTo(const FontCase& c, std::ostream* os) {
    *os << c.name;
}

class FontDiscovery : public LoaderTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(FontDiscovery, KeepsTheHostsOrderOnceEachAndStopsAtTheFirstBadAnswer) {
    const FontCase& c = GetParam();
    answerFonts(c.families, c.charSets);
    // A bad font answer shortens the list but does not fail the load, so every row still expects
    // LoadedSettings.
    const std::variant<LoadedSettings, LoaderFailure> result = load();
    ASSERT_TRUE(std::holds_alternative<LoadedSettings>(result));
    EXPECT_EQ(std::get<LoadedSettings>(result).fonts, c.expected);
}

const std::map<std::string, Value> kCharSets{{"A", 1}, {"B", 134}, {"C", 2}};

// B, A, B, C, A becomes B, A, C because the first occurrence fixes the place. In A, X, B the error
// for X ends the search, so B is left out although its class is known. The text "134" ends it in
// the same way, since only an integer counts as a class.
INSTANTIATE_TEST_SUITE_P(
    HostAnswers, FontDiscovery,
    ::testing::Values(FontCase{"RepeatedNamesOnce",
                               Value::List{"B", "A", "B", "C", "A"},
                               kCharSets,
                               {{"B", 134}, {"A", 1}, {"C", 2}}},
                      FontCase{"NullEntriesSkipped",
                               Value::List{Value(), "A", Value(), "C"},
                               kCharSets,
                               {{"A", 1}, {"C", 2}}},
                      FontCase{"FailedCharSetEndsTheList", Value::List{"A", "X", "B"}, kCharSets, {{"A", 1}}},
                      FontCase{"CharSetNotAnIntegerEndsTheList",
                               Value::List{"A", "B", "C"},
                               {{"A", 1}, {"B", Value("134")}, {"C", 2}},
                               {{"A", 1}}},
                      FontCase{"NamesNotAListGiveNone", Value("A"), kCharSets, {}},
                      FontCase{"NoFontsGiveNone", Value::List{}, kCharSets, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoaderTest, TheRealHostsFamiliesArriveOnceEachWithTheirClasses) {
    // The scripted handler from SetUp is taken off first, so that the answers come from the real
    // plugin.
    host_.setMethodCallHandler(nullptr);
    host::HostOptions hostOptions;
    // The log goes into the temporary folder and the system log is off, so the plugin's log is
    // removed with the test's folder.
    hostOptions.log.directory = folder_.filePath(QStringLiteral("logs")).toStdString();
    hostOptions.log.systemLog = host::HostLogOptions::SystemLog::Off;
    const std::shared_ptr<host::HostPlugin> plugin =
        host::HostPlugin::registerWith(embedding_.engine().registrarFor(std::string(host::kHostChannelName)),
                                       embedding_.engine().platformLoop(), hostOptions);
    SettingsLoader loader(options_, embedding_.engine().uiMessenger());
    // Calls the font step alone, so no shader is read and no sticker is installed in this test.
    const std::optional<std::vector<FontData>> fonts = run(loader.discoverFonts());
    ASSERT_TRUE(fonts.has_value());
    ASSERT_FALSE(fonts->empty()) << "fontconfig knows no family here";
    std::set<QString> names;
    for (const FontData& font : *fonts) {
        // insert() reports false for a name already in the set, so a repeated family fails here
        // with its name.
        EXPECT_TRUE(names.insert(font.familyName).second) << font.familyName.toStdString();
        EXPECT_TRUE(font.charSet == 1 || font.charSet == 2 || font.charSet == 134 || font.charSet == 136)
            << font.familyName.toStdString() << " " << font.charSet;
    }
}

}  // namespace
