// Asks a window to close the way a window manager does when the user clicks its close button: a
// WM_PROTOCOLS client message carrying WM_DELETE_WINDOW. Usage (DISPLAY set): e2e_wm_close WINDOW_ID
// Exit status 0 once the X server has passed the message on to the window's client, 1 when it could not.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW_ID\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const unsigned long window = std::strtoul(argv[1], &end, 0);
    if (!end || *end != '\0' || window == 0) {
        std::fprintf(stderr, "%s: not a window id: %s\n", argv[0], argv[1]);
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "%s: cannot connect to the X server\n", argv[0]);
        xcb_disconnect(connection);
        return 1;
    }
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(connection, "WM_DELETE_WINDOW");
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = protocols;
    event.data.data32[0] = deleteWindow;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Checked, and its answer awaited: the X server drops the unread requests of a client that has hung up
    // (it closes the client on the socket's hang-up before reading them), so a request sent just before
    // xcb_disconnect is lost now and then. The answer means the server has sent the message on.
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, static_cast<xcb_window_t>(window),
                                           XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event)));
    if (error)
        std::fprintf(stderr, "%s: the X server refused the message (error %d)\n", argv[0], error->error_code);
    const int failed = error != nullptr || xcb_connection_has_error(connection) ||
                       protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE;
    std::free(error);
    xcb_disconnect(connection);
    return failed;
}
