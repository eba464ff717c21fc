// The program as a user runs it: `cutloom` on a private Xvfb display (the xcb platform), its main window
// mapped with its title, frame and painted content, its log set up under the user's state home, and a close
// through the window-manager protocol (WM_DELETE_WINDOW) ending the process with status 0 after the UI wrote
// its settings; and a program whose UI library is missing, whose message box names the program as the window
// would, in the chosen language.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "support/child_process.h"
#include "support/private_x_server.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using host_test::ChildProcess;
using host_test::PrivateXServer;

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
template <class T>
struct FreeReply {
    void operator()(T* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

class X11Client {
  public:
    explicit X11Client(const std::string& display) {
        int screen = 0;
        connection_.reset(xcb_connect(display.c_str(), &screen));
        if (xcb_connection_has_error(connection_.get())) return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
        for (int i = 0; i < screen; ++i)
            xcb_screen_next(&it);
        root_ = it.data->root;
    }

    bool ok() const { return root_ != 0; }

    xcb_atom_t atom(const char* name) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection_.get(), xcb_intern_atom(connection_.get(), 0, std::strlen(name), name), nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    std::string property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_.get(), xcb_get_property(connection_.get(), 0, window, name, type, 0, 1024), nullptr));
        if (!reply) return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    }

    // The mapped top-level window whose class names the program, or 0.
    xcb_window_t findProgramWindow() {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_.get(), xcb_query_tree(connection_.get(), root_), nullptr));
        if (!tree) return 0;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
                connection_.get(), xcb_get_window_attributes(connection_.get(), children[i]), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
            const std::string windowClass = property(children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
            if (windowClass.find("cutloom") != std::string::npos ||
                windowClass.find("Cutloom") != std::string::npos)
                return children[i];
        }
        return 0;
    }

    std::pair<int, int> size(xcb_window_t window) {
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection_.get(), xcb_get_geometry(connection_.get(), window), nullptr));
        return geometry ? std::pair<int, int>(geometry->width, geometry->height) : std::pair<int, int>(0, 0);
    }

    // The pixel at (x, y) of the window as 0xRRGGBB, or -1 when it cannot be read.
    long pixel(xcb_window_t window, int x, int y) {
        Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
            connection_.get(),
            xcb_get_image(connection_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), 1, 1, ~0u),
            nullptr));
        if (!image || xcb_get_image_data_length(image.get()) < 4) return -1;
        const std::uint8_t* data = xcb_get_image_data(image.get());  // 32 bits per pixel, B G R x
        return static_cast<long>(data[2]) << 16 | static_cast<long>(data[1]) << 8 | data[0];
    }

    // What a window manager sends when the user clicks the close button.
    void requestClose(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_.get(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_.get());
    }

  private:
    std::unique_ptr<xcb_connection_t, XcbDisconnect> connection_;
    xcb_window_t root_ = 0;
};

template <class Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

TEST(ProgramWindow, ShowsItsMainWindowOnXAndExitsCleanlyWhenClosed) {
    PrivateXServer server;
    if (!server.start("1600x1000x24")) GTEST_SKIP() << "no Xvfb here (scripts/install-deps.sh installs it)";
    X11Client x(server.display());
    ASSERT_TRUE(x.ok()) << "cannot connect to " << server.display();

    host_test::TempDir home;
    ChildProcess::Options options;
    options.setEnvironment = {{"DISPLAY", server.display()},
                              {"QT_QPA_PLATFORM", "xcb"},
                              {"HOME", home.path().string()},
                              {"XDG_STATE_HOME", (home.path() / "state").string()},
                              {"XDG_CONFIG_HOME", (home.path() / "config").string()},
                              {"XDG_DATA_HOME", (home.path() / "data").string()}};
    options.unsetEnvironment = {"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"};
    ChildProcess program({CUTLOOM_PROGRAM}, options);
    ASSERT_TRUE(program.started());

    xcb_window_t window = 0;
    ASSERT_TRUE(waitFor([&] { return (window = x.findProgramWindow()) != 0 || !program.running(); }, 60s) &&
                window)
        << "no mapped window of the program; it " << (program.running() ? "still runs" : "ended");
    // The UI titles the window with the application's name in its language: Chinese on a first start.
    EXPECT_EQ(x.property(window, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING")), "Kivo剪辑");
    EXPECT_EQ(x.size(window), (std::pair<int, int>(1280, 760)));
    // The window paints its background: the centre turns from the server's black to the window colour.
    EXPECT_TRUE(waitFor([&] { return x.pixel(window, 640, 380) > 0x202020; }, 10s))
        << "centre pixel " << std::hex << x.pixel(window, 640, 380);

    // Logging was set up at start: today's file exists in the state home's log folder.
    const std::filesystem::path logs = home.path() / "state" / "Cutloom" / "logs";
    bool logFile = false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(logs, error))
        logFile = logFile || entry.path().filename().string().rfind("cutloom_", 0) == 0;
    EXPECT_TRUE(logFile) << logs;

    const std::string import = host_test::findProgram("import");
    if (!import.empty()) {
        // A screenshot beside the test for people to look at.
        ChildProcess shot(
            {import, "-display", server.display(), "-window", "root", "host_program_window.png"},
            ChildProcess::Options{});
        EXPECT_EQ(shot.waitForExit(30s), 0);
    }

    x.requestClose(window);
    const std::optional<int> status = program.waitForExit(30s);
    ASSERT_TRUE(status.has_value()) << "the program still runs after its window was closed";
    EXPECT_EQ(*status, 0);
    // The UI's close sequence wrote the settings on the way out.
    EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / "config" / "Cutloom" / "AppConfig.ini"));
}

// The program's folder without its UI library: the program file linked, the other libraries beside it.
class ProgramWithoutUi {
  public:
    ProgramWithoutUi() {
        const std::filesystem::path program(CUTLOOM_PROGRAM);
        std::error_code error;
        folder_ = program.parent_path().parent_path() / ("program-without-ui-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_, error);
        std::filesystem::create_directories(folder_, error);
        // A hard link, not a symbolic one: the program finds its libraries from the path it was started by.
        std::filesystem::create_hard_link(program, folder_ / "cutloom", error);
        if (error) std::filesystem::copy_file(program, folder_ / "cutloom", error);
        for (const auto& entry : std::filesystem::directory_iterator(program.parent_path())) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".so" && name != "libApp.so")
                std::filesystem::create_symlink(entry.path(), folder_ / name, error);
        }
    }
    ~ProgramWithoutUi() {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    ProgramWithoutUi(const ProgramWithoutUi&) = delete;
    ProgramWithoutUi& operator=(const ProgramWithoutUi&) = delete;

    std::string path() const { return (folder_ / "cutloom").string(); }

  private:
    std::filesystem::path folder_;
};

TEST(ProgramWindow, TheBoxThatSaysTheUiCannotStartNamesTheProgramInTheChosenLanguage) {
    PrivateXServer server;
    if (!server.start("1280x800x24")) GTEST_SKIP() << "no Xvfb here (scripts/install-deps.sh installs it)";
    X11Client x(server.display());
    ASSERT_TRUE(x.ok()) << "cannot connect to " << server.display();
    const ProgramWithoutUi program;
    ASSERT_TRUE(std::filesystem::exists(program.path()));

    const struct {
        const char* storedLanguage;  // the UI's preference; none on a first start
        const char* title;
    } cases[] = {{nullptr, "Kivo剪辑"}, {"en", "ClwEdit"}, {"zh", "Kivo剪辑"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storedLanguage != nullptr ? c.storedLanguage : "none");
        host_test::TempDir home;
        if (c.storedLanguage != nullptr) {
            std::filesystem::create_directories(home.path() / "config" / "Cutloom");
            std::ofstream(home.path() / "config" / "Cutloom" / "Cutloom.conf")
                << "[General]\nlanguageCode=" << c.storedLanguage << "\n";
        }
        ChildProcess::Options options;
        options.setEnvironment = {{"DISPLAY", server.display()},
                                  {"QT_QPA_PLATFORM", "xcb"},
                                  {"HOME", home.path().string()},
                                  {"XDG_STATE_HOME", (home.path() / "state").string()},
                                  {"XDG_CONFIG_HOME", (home.path() / "config").string()},
                                  {"XDG_DATA_HOME", (home.path() / "data").string()}};
        options.unsetEnvironment = {"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"};
        ChildProcess started({program.path()}, options);
        ASSERT_TRUE(started.started());

        xcb_window_t box = 0;
        ASSERT_TRUE(waitFor([&] { return (box = x.findProgramWindow()) != 0 || !started.running(); }, 60s) &&
                    box)
            << "no message box; the program " << (started.running() ? "still runs" : "ended");
        EXPECT_EQ(x.property(box, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING")), c.title);
        x.requestClose(box);
        const std::optional<int> status = started.waitForExit(30s);
        ASSERT_TRUE(status.has_value()) << "the program still runs after its box was closed";
        EXPECT_NE(*status, 0);
    }
}

}  // namespace
