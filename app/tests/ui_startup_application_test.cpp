// The UI's start inside a host window with the real host services in-process, as libApp.so's entry runs it:
// the window's size, title and theme font, the splash while the loader runs, the first start's folders,
// stickers and default settings, the editor replacing the splash, and a failed start (a missing shader, a
// failing start-up step) that logs a fatal line naming the failure, shows it and exits with status 1; and the
// App's end at any moment.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>

#include <filesystem>
#include <stdexcept>

#include "app_config/app_config.h"
#include "app_config/app_data_folder.h"
#include "asset_bundle.h"
#include "embedder/app_entry.h"
#include "embedder/qt/qt_embedding.h"
#include "host/host_methods.h"
#include "host/host_plugin.h"
#include "render/render_manager.h"
#include "ui/view_model/app_model.h"
#include "ui/view_model/language_provider.h"
#include "ui/widget/app_wiring.h"
#include "ui/widget/edit_app.h"
#include "ui/widget/font/cjk_font_family.h"
#include "ui/widget/home_widget.h"
#include "ui/widget/parts/dialog_text_button.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/splash_screen.h"
#include "ui/widget/ui_application.h"
#include "ui_startup_support.h"

namespace {

using namespace uitest;

// The call runs during static initialisation, before main() starts the tests. GoogleTest owns the
// object from then on, sets it up before the first test and tears it down after the last one. The
// variable only gives the call a place to run, hence maybe_unused.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_startup_application"));

// A file that cannot be opened reads like an empty one, so callers can poll a path before it
// exists. A comparison against non-empty content still tells the two cases apart.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything the host's log folder holds, as text.
QString hostLog(const QString& folder) {
    QString text;
    // A folder that does not exist yet lists no files, so the result is an empty string and a
    // waiting test simply looks again.
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        text += QString::fromUtf8(readFile(file.filePath()));
    return text;
}

// Each test runs one embedding, one host plugin and one window, with the App in `application_` on
// top. Members are destroyed in reverse order of declaration, so the App goes before the window
// and the embedding whose addresses `context_` holds. Keep `application_` declared after them.
class ApplicationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The skip returns from SetUp with `application_` still null. GoogleTest runs TearDown
        // even then, so TearDown has to cope with an App that was never made.
        if (!deviceReady()) GTEST_SKIP() << "no graphics device (no EGL desktop OpenGL 3.2 context) here";
        ASSERT_TRUE(folder_.isValid());
        // A first start: data and settings homes of this test alone.
        qputenv("XDG_DATA_HOME", folder_.filePath(QStringLiteral("data")).toUtf8());
        // Environment variables belong to the whole process and TearDown leaves them set; the next
        // test's SetUp replaces them with its own folder.
        qputenv("XDG_CONFIG_HOME", folder_.filePath(QStringLiteral("config")).toUtf8());
        host::HostOptions hostOptions;
        // The log goes into the test's own folder, where hostLog() can read it back without
        // finding lines of another test.
        hostOptions.log.directory = logFolder().toStdString();
        hostOptions.log.systemLog = host::HostLogOptions::SystemLog::Off;
        // The plugin listens on the host channel of the same embedding whose messenger the App
        // receives below, so calls from the UI are answered within this process.
        plugin_ = host::HostPlugin::registerWith(
            embedding_.engine().registrarFor(std::string(host::kHostChannelName)),
            embedding_.engine().platformLoop(), hostOptions);

        // These are plain addresses of fixture members, with no ownership passed on.
        context_.messenger = &embedding_.engine().uiMessenger();
        context_.textures = &embedding_.engine().textures();
        context_.window = &window_;
        // The options start out as the program's real ones. A test replaces single hooks between
        // SetUp and start(), since start() builds the App from `options_` as they are then.
        options_ = makeApplicationOptions(context_);
        options_.initMediaCore = [] {};  // bound once for this program by the environment
        // Recording the status keeps the test process alive. An empty optional means that no exit
        // was requested, which a plain int could not tell from status 0.
        options_.exitApplication = [this](int status) { exitStatus_ = status; };
    }
    void TearDown() override {
        // The App ends while the window, the messenger and the textures still exist. The change
        // stack is one instance for the whole process, so its history is cleared afterwards or it
        // would reach the next test.
        application_.reset();
        ChangeStack::instance().clearHistory();
    }

    QString logFolder() const { return folder_.filePath(QStringLiteral("logs")); }

    // make_unique builds the new App before the assignment destroys an old one, so a test that
    // starts more than once resets `application_` first. The returned reference is valid only
    // until that reset.
    UiApplication& start() {
        application_ = std::make_unique<UiApplication>(options_);
        application_->start();
        return *application_;
    }

    QTemporaryDir folder_;
    embedder::QtEmbedding embedding_;
    std::shared_ptr<host::HostPlugin> plugin_;
    QMainWindow window_;
    embedder::AppContext context_;
    UiApplication::Options options_;
    std::unique_ptr<UiApplication> application_;
    std::optional<int> exitStatus_;
};

TEST_F(ApplicationTest, FirstStartShowsTheSplashThenTheEditorWithFoldersStickersAndDefaults) {
    UiApplication& app = start();
    // Connecting after start() loses no signal: the loader needs a later turn of the event loop,
    // and no events are processed before the wait below.
    QSignalSpy shown(&app, &UiApplication::editorShown);

    // The window as the start prepares it, the splash in it while the loader has not run.
    EXPECT_EQ(window_.centralWidget(), app.splash());
    ASSERT_NE(app.splash(), nullptr);
    EXPECT_TRUE(window_.isVisible());
    EXPECT_EQ(window_.size(), QSize(1280, 760));
    EXPECT_EQ(window_.minimumSize(), QSize(1100, 640));
    EXPECT_EQ(window_.geometry().center(), window_.screen()->availableGeometry().center());
    EXPECT_EQ(window_.windowTitle(), LanguageProvider::getAppName());
    EXPECT_EQ(window_.windowTitle(), QStringLiteral("Kivo剪辑")) << "a first start speaks Chinese";
    // Dialogs and message boxes name the program as the window does; paths keep the application's name.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), LanguageProvider::getAppName());
    // An empty family name leaves nothing to compare the application font with, so the check is
    // left out on such a machine.
    if (!cjkSansFamily().isEmpty()) {
        EXPECT_EQ(QApplication::font().family(), cjkSansFamily());
    }
    ASSERT_NE(app.splash()->logo()->pixmap().isNull(), true);
    EXPECT_EQ(app.splash()->logo()->size(), QSize(50, 50));

    ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }));
    ASSERT_NE(app.home(), nullptr);
    EXPECT_EQ(window_.centralWidget(), app.home());
    EXPECT_EQ(app.splash(), nullptr) << "the editor replaced the splash";

    const QString data = appDataFolder();
    // The folder lies under the XDG_DATA_HOME set in SetUp and is called Cutloom, not by the
    // translated name in the window's title.
    EXPECT_EQ(data, folder_.filePath(QStringLiteral("data/Cutloom")));
    // A sticker counts only if the copy on disk equals the bundled asset byte for byte. One
    // missing or damaged copy of a non-empty asset gives 33.
    int stickers = 0;
    for (const QString& asset : SettingsLoader::stickerAssets())
        stickers +=
            readFile(SettingsLoader::stickerDestination(data, asset)) == AssetBundle::read(asset) ? 1 : 0;
    EXPECT_EQ(stickers, 34);
    // Only the folder is checked here; the settings file itself is read after the window has
    // closed.
    EXPECT_TRUE(QFileInfo(QFileInfo(AppConfig::defaultPath()).path()).isDir());
    ASSERT_NE(app.editor(), nullptr);
    EXPECT_EQ(app.editor()->config().configPath(),
              folder_.filePath(QStringLiteral("config/Cutloom/AppConfig.ini")));
    EXPECT_TRUE(app.editor()->config().autoSavePath().isEmpty());
    EXPECT_TRUE(app.editor()->config().worksHistory().isEmpty());
    EXPECT_FALSE(app.editor()->appModel().fontList().empty()) << "the host's font families";
    EXPECT_TRUE(RenderManager::instance().isUiThread());
    EXPECT_TRUE(RenderManager::instance().hasPreview()) << "the shell started the preview render thread";

    // Closing with nothing to save writes the default settings and closes the window.
    window_.close();
    // The window may still be visible when close() returns, so the test waits for it to go before
    // it reads the settings file.
    ASSERT_TRUE(waitUntil([&] { return !window_.isVisible(); }));
    const IniDocument written = IniDocument::parse(readFile(AppConfig::defaultPath()));
    // An optional holding an empty string means that the key was written without a value; a
    // missing key would be an empty optional and fail.
    EXPECT_EQ(written.value(u"AutoSave", u"path"), std::optional<QString>(QString()));
    EXPECT_EQ(written.value(u"Alignment", u"autoAlignment"), std::optional<QString>(QStringLiteral("0")));
    EXPECT_EQ(app.editor(), nullptr) << "the project and its scene went after the preview";
    EXPECT_FALSE(RenderManager::instance().hasPreview());
    EXPECT_FALSE(exitStatus_.has_value());
}

TEST_F(ApplicationTest, StartUpStepsRunInOrderAndTheLoaderOnlyAfterThem) {
    std::vector<std::string> steps;
    options_.services.initHostClient = [&] { steps.push_back("host client"); };
    // The hook looks at the window at the moment it runs, so the recorded text shows whether the
    // root widget was already in place. The audio hook does the same with the window's visibility.
    options_.initMediaCore = [&] {
        steps.push_back(window_.centralWidget() != nullptr ? "media core after the root" : "media core");
    };
    options_.services.markUiThread = [&] { steps.push_back("ui thread"); };
    options_.services.startAudioDevices = [&] {
        steps.push_back(window_.isVisible() ? "audio devices after the window" : "audio devices");
    };
    // The copy keeps the original addShader, which the replacement calls so that the programs are
    // still registered and the editor can appear.
    const SettingsLoader::Options loader = options_.loader;
    options_.loader.addShader = [&](const std::string& name, const std::string& vertex,
                                    const std::string& fragment) {
        // Only the first program is recorded, so the loader adds one entry to `steps` however many
        // programs it registers.
        if (name == SettingsLoader::kShaderPrograms.front()) steps.push_back("first program");
        loader.addShader(name, vertex, fragment);
    };
    options_.services.endHostClient = [&] { steps.push_back("host client ends"); };

    UiApplication& app = start();
    // The comparison comes before any event is processed, so an exact match of four entries also
    // proves that the loader has not begun inside start().
    EXPECT_EQ(steps, (std::vector<std::string>{"host client", "media core after the root", "ui thread",
                                               "audio devices after the window"}));
    QSignalSpy shown(&app, &UiApplication::editorShown);
    ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }));
    EXPECT_EQ(steps.back(), "first program") << "the loader runs on a later turn of the loop";
    // The App has to end here and not in TearDown: its last hook writes to `steps`, a local that
    // is gone once the test body returns.
    application_.reset();
    EXPECT_EQ(steps.back(), "host client ends");
}

TEST_F(ApplicationTest, AMissingShaderIsLoggedShownAndExitsWithStatusOne) {
    const QString missing = QStringLiteral("assets/glsl/over_cross.p.glsl");
    // Every other asset is still read from the bundle, so the failure can only come from this one
    // path. The lambda holds its own copy of the path.
    options_.loader.readAsset = [missing](const QString& path) {
        if (path == missing) throw AssetMissingError(path);
        return AssetBundle::read(path);
    };
    UiApplication& app = start();
    ASSERT_TRUE(waitUntil([&] { return app.failureMessage() != nullptr; }));
    MessageDialog* box = app.failureMessage();
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->messageLabel()->text().contains(missing)) << box->messageLabel()->text().toStdString();
    EXPECT_EQ(app.home(), nullptr) << "no editor without its shaders";
    EXPECT_TRUE(waitUntil([&] { return hostLog(logFolder()).contains(missing); }))
        << "the host's log: " << hostLog(logFolder()).toStdString();
    EXPECT_TRUE(hostLog(logFolder()).contains(QStringLiteral("UI runtime error: cannot load ") + missing));

    EXPECT_FALSE(exitStatus_.has_value()) << "the message waits for the user";
    // The click is delivered synchronously, so the status is there on the next line without a
    // wait.
    QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    EXPECT_EQ(exitStatus_, std::optional<int>(UiApplication::kFailureStatus));
}

TEST_F(ApplicationTest, AFailingStartUpStepStopsTheLaterStepsAndExitsWithStatusOne) {
    bool audioDevicesStarted = false;
    // The exception leaves the second recorded step of the start, after the root is in the window
    // and before the audio devices.
    options_.initMediaCore = [] { throw std::runtime_error("no media core here"); };
    options_.services.startAudioDevices = [&] { audioDevicesStarted = true; };
    UiApplication& app = start();
    ASSERT_TRUE(waitUntil([&] { return app.failureMessage() != nullptr; }));
    EXPECT_TRUE(app.failureMessage()->messageLabel()->text().contains(QStringLiteral("no media core here")));
    EXPECT_FALSE(audioDevicesStarted);
    EXPECT_TRUE(waitUntil([&] {
        return hostLog(logFolder()).contains(QStringLiteral("UI runtime error: no media core here"));
    }));
    // The pause keeps the event loop turning, so a loader that had been scheduled in spite of the
    // failure would have had time to create the data folder.
    QTest::qWait(50);
    EXPECT_FALSE(QFileInfo::exists(appDataFolder())) << "the loader never ran";
    app.failureMessage()->reject();  // closed without an answer: the start failed all the same
    EXPECT_EQ(exitStatus_, std::optional<int>(UiApplication::kFailureStatus));
}

TEST_F(ApplicationTest, TheAppMayEndWhileTheLoaderRunsOrOnceTheEditorShows) {
    start();
    application_.reset();  // before the loader's first step
    // The window belongs to the fixture and outlives the App, which must take its widget out of
    // it. The pause that follows lets events left over from the ended App arrive, where a late
    // callback would show up.
    EXPECT_EQ(window_.centralWidget(), nullptr);
    QTest::qWait(50);

    UiApplication& app = start();
    // While the font step awaits the host.
    ASSERT_TRUE(waitUntil([&] {
        // The last sticker of the list on disk is the sign that the loader has got through its
        // sticker step.
        return QFileInfo::exists(
            SettingsLoader::stickerDestination(appDataFolder(), SettingsLoader::stickerAssets().back()));
    }));
    application_.reset();
    QTest::qWait(50);

    // This third App uses the same window and a data folder that the second one has already
    // filled.
    UiApplication& again = start();
    QSignalSpy shown(&again, &UiApplication::editorShown);
    ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }));
    // Without this check, the expectation after the reset would also pass if no preview had ever
    // started.
    ASSERT_TRUE(RenderManager::instance().hasPreview());
    application_.reset();
    EXPECT_FALSE(RenderManager::instance().hasPreview()) << "the preview thread ended with the App";
    EXPECT_EQ(window_.centralWidget(), nullptr);
    window_.close();
    EXPECT_FALSE(window_.isVisible()) << "nothing intercepts the close button any more";
    static_cast<void>(app);
}

}  // namespace
