// The end-to-end scenario's close helper (e2e_wm_close) on a private Xvfb: every request it reports sent has
// reached the window, however soon the helper hangs up after sending, and a request the X server refuses (a
// window that no longer exists) is reported as a failure.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/private_x_server.h"

namespace {

using namespace std::chrono_literals;
using host_test::ChildProcess;
using host_test::PrivateXServer;

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

class WmCloseHelperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!server_.start("640x480x24")) GTEST_SKIP() << "Xvfb is not available";
        connection_.reset(xcb_connect(server_.display().c_str(), nullptr));
        ASSERT_FALSE(xcb_connection_has_error(connection_.get()));
        xcb_connection_t* c = connection_.get();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window_ = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, window_);
        deleteWindow_ = atom("WM_DELETE_WINDOW");
        protocols_ = atom("WM_PROTOCOLS");
    }

    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_.get(),
            xcb_intern_atom(connection_.get(), 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    // The helper's exit status for one argument, or -1 when it did not end in time.
    int runHelper(const std::string& argument) {
        ChildProcess::Options options;
        options.setEnvironment["DISPLAY"] = server_.display();
        options.quiet = true;
        ChildProcess helper({CUTLOOM_E2E_WM_CLOSE, argument}, options);
        return helper.waitForExit(10s).value_or(-1);
    }

    // Close requests for the test's window that have arrived, waiting up to the limit for `expected`.
    int closeRequestsReceived(int expected, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (received_ < expected && std::chrono::steady_clock::now() < deadline) {
            xcb_generic_event_t* event = xcb_poll_for_event(connection_.get());
            if (event == nullptr) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (message->window == window_ && message->type == protocols_ &&
                    message->data.data32[0] == deleteWindow_)
                    ++received_;
            }
            std::free(event);
        }
        return received_;
    }

    PrivateXServer server_;
    std::unique_ptr<xcb_connection_t, XcbDisconnect> connection_;
    xcb_window_t window_ = 0;
    xcb_atom_t deleteWindow_ = XCB_ATOM_NONE;
    xcb_atom_t protocols_ = XCB_ATOM_NONE;
    int received_ = 0;
};

// The helper connects, sends and hangs up at once; the X server closes a client on its hang-up without
// reading what it had not read yet. Sent one after another, a helper that does not wait for the server lost
// about half of its requests here.
TEST_F(WmCloseHelperTest, EveryRequestReportedSentReachesTheWindow) {
    constexpr int kRequests = 40;
    const std::string id = std::to_string(window_);
    for (int i = 0; i < kRequests; ++i)
        ASSERT_EQ(runHelper(id), 0) << "request " << i;
    EXPECT_EQ(closeRequestsReceived(kRequests, 5s), kRequests);
}

TEST_F(WmCloseHelperTest, ARefusedOrMalformedRequestFails) {
    xcb_connection_t* c = connection_.get();
    const xcb_window_t gone = xcb_generate_id(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, gone, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_destroy_window(c, gone);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // the server has done both

    const struct {
        std::string argument;
        int status;
    } cases[] = {
        {std::to_string(gone), 1},  // BadWindow from the server
        {"0", 2},
        {"12abc", 2},
    };
    for (const auto& test : cases)
        EXPECT_EQ(runHelper(test.argument), test.status) << test.argument;
    EXPECT_EQ(closeRequestsReceived(1, 200ms), 0);
}

}  // namespace
