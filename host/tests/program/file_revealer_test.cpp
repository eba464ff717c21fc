// "showFileInExplorer" from the UI's channel to the desktop, on a private D-Bus session bus: a file manager
// on the bus is asked to select the file (ShowItems with its file URI, separators mended, names escaped);
// without one the file's folder is opened through the desktop's URL handler instead.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <fstream>
#include <optional>

#include "desktop_file_revealer.h"
#include "embedder/method_channel.h"
#include "embedder/qt/qt_embedding.h"
#include "host/host_methods.h"
#include "host/host_plugin.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using embedder::MethodResponse;
using embedder::Value;

// A session bus of the test's own, started before the QApplication so that Qt connects to it.
class SessionBusEnvironment : public ::testing::Environment {
  public:
    // When no daemon is found, or it prints no address, the address stays empty and the fixture
    // below skips its tests.
    void SetUp() override {
        const std::string daemon = host_test::findProgram("dbus-daemon");
        if (!daemon.empty()) {
            int fds[2];
            // Both ends close on exec, so the daemon inherits only the end handed to it through
            // passFd.
            if (pipe2(fds, O_CLOEXEC) == 0) {
                host_test::ChildProcess::Options options;
                // The write end has to arrive in the daemon as descriptor 3, the number its
                // --print-address option names.
                options.passFd = fds[1];
                daemon_ = std::make_unique<host_test::ChildProcess>(
                    std::vector<std::string>{daemon, "--session", "--nofork", "--print-address=3"}, options);
                // With this copy closed, a daemon that exits without printing ends the stream, so
                // the read below does not wait on a write end held here.
                close(fds[1]);
                address = host_test::readLine(fds[0], 10s);
                close(fds[0]);
            }
        }
        // The variable must be settled before Qt first opens the session bus. Without a private
        // bus an inherited address is removed, so it cannot lead the tests to the developer's own
        // desktop.
        if (!address.empty())
            setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // QApplication keeps referring to argc and argv for as long as it lives, which is why the
        // name, the count and the array are members and not locals.
        argv_[0] = name_.data();
        application_ = new QApplication(argc_, argv_);
    }
    // The application goes before the daemon, so Qt is not left running on a bus that has
    // vanished.
    void TearDown() override {
        delete application_;
        if (daemon_) daemon_->stop();
    }

    static inline std::string address;  // empty when no bus could be started

  private:
    std::unique_ptr<host_test::ChildProcess> daemon_;
    std::string name_ = "host_file_revealer";
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    QApplication* application_ = nullptr;
};

// The variable exists only for its initialiser, which registers the environment before the tests
// are run. GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const busEnvironment =
    ::testing::AddGlobalTestEnvironment(new SessionBusEnvironment);

// A file manager on the bus, as desktops provide it: records what it is asked to show.
class FileManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

  public:
    QStringList shownUris;
    QString startupId;
    int calls = 0;

  public slots:
    // The slot's name and parameter types make up the D-Bus method: a list of strings followed by
    // a string. Changing either would make callers miss it.
    void ShowItems(const QStringList& uris, const QString& startup) {
        shownUris = uris;
        startupId = startup;
        ++calls;
    }
};

// Receives what the desktop's URL handler would open.
class UrlCatcher : public QObject {
    Q_OBJECT

  public:
    std::vector<QUrl> opened;

  public slots:
    // Found by its name when passed to setUrlHandler, so it must remain a slot called "open" that
    // takes one QUrl.
    void open(const QUrl& url) { opened.push_back(url); }
};

// Keeps this thread's events running while it waits; a plain sleep would hold back the answers and
// bus calls that are delivered here. The condition is tested before the deadline, so one that
// already holds returns true at once.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QEventLoop loop;
        // Ends the loop after 10 ms even when no other event arrives, so the condition and the
        // deadline are looked at again.
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

class FileRevealer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (SessionBusEnvironment::address.empty()) GTEST_SKIP() << "no dbus-daemon here";
        host::HostOptions options;
        options.log.directory = temp_.path() / "logs";
        options.log.systemLog = host::HostLogOptions::SystemLog::Off;
        // Only a pointer is handed over, and it has to be set before the options are moved into
        // the plugin.
        options.revealer = &revealer_;
        embedder::Engine& engine = embedding_.engine();
        plugin_ = host::HostPlugin::registerWith(engine.registrarFor(std::string(host::kHostChannelName)),
                                                 engine.platformLoop(), std::move(options));
        // The space, the '#' and the Chinese characters each need escaping in a URI. An unescaped
        // '#' would start a fragment and cut the file name down to "clip 1 ".
        file_ = temp_.path() / "clips" / "clip 1 #2 视频.mp4";
        std::filesystem::create_directories(file_.parent_path());
        std::ofstream(file_) << "x";
    }
    // The handler is process-wide and points to a catcher local to the test body, so it must not
    // be left for the next test.
    void TearDown() override { QDesktopServices::unsetUrlHandler("file"); }

    // The UI's call, answered on the GUI thread.
    MethodResponse call(const std::string& method, Value argument) {
        // Empty until the callback runs, which tells "no answer yet" apart from an answer that
        // carries null.
        std::optional<MethodResponse> response;
        ui_.invokeMethod(method, std::move(argument),
                         [&](const MethodResponse& answer) { response = answer; });
        EXPECT_TRUE(runUntil([&] { return response.has_value(); })) << "no answer to " << method;
        return response.value_or(MethodResponse::error("TEST_TIMEOUT"));
    }

    // The path as a Windows-minded caller might send it.
    std::string withBackslashes() const {
        std::string path = file_.string();
        // Every separator is turned, the leading one too: "/tmp/clips/a.mp4" is sent as
        // "\tmp\clips\a.mp4".
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    // Declared first and so destroyed last: the logs and the clip lie in this folder while the
    // members below are taken down.
    host_test::TempDir temp_;
    std::filesystem::path file_;
    host::DesktopFileRevealer revealer_;  // outlives the engine's platform thread
    std::shared_ptr<host::HostPlugin> plugin_;
    embedder::QtEmbedding embedding_;
    embedder::MethodChannel ui_{embedding_.engine().uiMessenger(), std::string(host::kHostChannelName)};
};

TEST_F(FileRevealer, AFileManagerOnTheBusIsAskedToSelectTheFile) {
    // A named connection of its own makes the service a separate peer on the bus, apart from Qt's
    // shared session connection.
    QDBusConnection fileManagerBus =
        QDBusConnection::connectToBus(QString::fromStdString(SessionBusEnvironment::address), "file-manager");
    ASSERT_TRUE(fileManagerBus.isConnected());
    FileManagerService service;
    // The object is exported before the name is claimed, so a caller that sees the name can
    // already reach the object.
    ASSERT_TRUE(fileManagerBus.registerObject("/org/freedesktop/FileManager1", &service,
                                              QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(fileManagerBus.registerService("org.freedesktop.FileManager1"));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");

    const MethodResponse response = call("showFileInExplorer", Value(withBackslashes()));
    ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
    EXPECT_TRUE(response.value().isNull());
    // The answer to the UI does not prove that the file manager was called, so the call is awaited
    // separately.
    ASSERT_TRUE(runUntil([&] { return service.calls > 0; })) << "the file manager was never asked";
    ASSERT_EQ(service.shownUris.size(), 1);
    const QUrl shown(service.shownUris.front());
    EXPECT_EQ(shown.scheme(), "file");
    // Decoding the URI must give back the exact path, which shows that the backslashes were mended
    // and that the '#' did not cut the name.
    EXPECT_EQ(shown.toLocalFile().toStdString(), file_.string());
    EXPECT_FALSE(service.shownUris.front().contains(' ')) << "the URI is escaped";
    EXPECT_TRUE(service.startupId.isEmpty());
    EXPECT_TRUE(catcher.opened.empty()) << "the folder opens only when no file manager answers";

    // The next test requires that nobody owns this name on the shared bus.
    fileManagerBus.unregisterService("org.freedesktop.FileManager1");
    QDBusConnection::disconnectFromBus("file-manager");
}

TEST_F(FileRevealer, WithoutAFileManagerTheFilesFolderIsOpened) {
    // An owner of the name would be asked in place of the URL handler, and the wait below would
    // run out.
    ASSERT_FALSE(
        QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.FileManager1"));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");

    const MethodResponse response = call("showFileInExplorer", Value(withBackslashes()));
    ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
    ASSERT_TRUE(runUntil([&] { return !catcher.opened.empty(); })) << "nothing was opened";
    ASSERT_EQ(catcher.opened.size(), 1u);
    // The folder is opened, not the clip: for "clips/a.mp4" the handler gets "clips".
    EXPECT_EQ(catcher.opened.front().toLocalFile().toStdString(), file_.parent_path().string());
}

// A missing file still answers success. No file manager is registered here, so a reveal that was
// made would reach the catcher.
TEST_F(FileRevealer, AMissingFileOpensNothing) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    const MethodResponse response = call("showFileInExplorer", Value((temp_.path() / "gone.mp4").string()));
    ASSERT_TRUE(response.isSuccess());
    // Give a queued reveal time to show up if one were (wrongly) made.
    runUntil([] { return false; }, 300ms);
    EXPECT_TRUE(catcher.opened.empty());
}

}  // namespace

#include "file_revealer_test.moc"
