// A small X client for the desk tests: one top-level window with a chosen
// class, title and place, optionally maximised, minimised or a dock. Prints
// its window id, then serves events until it is ended.
//   desk_window CLASS TITLE X Y WIDTH HEIGHT [maximised|minimised|dock]
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The atom is created when the server does not know it yet (only_if_exists is 0), so a name no
// other client has used still gives a valid atom. Each call waits for one reply; if the reply is
// null the result is XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// State changes of a mapped window are asked of the window manager, not set directly. The message
// therefore goes to the root with both substructure masks, which is where a window manager
// listens, while event.window names the window that is meant.
void ToRoot(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type, uint32_t d0, uint32_t d1,
            uint32_t d2)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = d0;
    event.data.data32[1] = d1;
    event.data.data32[2] = d2;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

int main(int argc, char** argv)
{
    // Six arguments are required and the mode is optional. A wrong call exits with 2, a missing X
    // server with 1.
    if (argc < 7)
        return 2;
    const std::string mode = argc > 7 ? argv[7] : "";
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(std::atoi(argv[3])),
                      int16_t(std::atoi(argv[4])), uint16_t(std::atoi(argv[5])), uint16_t(std::atoi(argv[6])), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

    // WM_CLASS holds two strings, instance then class, each ended by a zero byte. The length must
    // come from size(), since strlen would stop at the first zero: class "First" gives 12 + 6 = 18
    // bytes.
    std::string wmClass = std::string("desk_window") + '\0' + argv[1] + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(wmClass.size()),
                        wmClass.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"), 8,
                        uint32_t(std::strlen(argv[2])), argv[2]);
    // The place asked for is the user's (USPosition, USSize): the window
    // manager keeps it.
    uint32_t hints[18] = {1 | 2};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    // The type is set before the window is mapped, so the window manager finds it when it first
    // looks at the window.
    if (mode == "dock") {
        const xcb_atom_t dock = Atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    }
    xcb_map_window(c, window);
    // Sent after the map request, because the message form is meant for windows already mapped.
    // The 1 means "add", and one message carries both directions.
    if (mode == "maximised")
        ToRoot(c, screen->root, window, Atom(c, "_NET_WM_STATE"), 1, Atom(c, "_NET_WM_STATE_MAXIMIZED_VERT"),
               Atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ"));
    // 3 is IconicState.
    if (mode == "minimised")
        ToRoot(c, screen->root, window, Atom(c, "WM_CHANGE_STATE"), 3, 0, 0);
    xcb_flush(c);
    // A reader on a pipe waits for this line, and piped output is buffered in blocks, so without
    // the fflush the id would not arrive while the loop below runs. The id does not mean that the
    // window is managed yet.
    std::printf("%u\n", window);
    std::fflush(stdout);
    // The wait returns null only when the connection fails, so the loop normally lasts until the
    // process is killed.
    while (xcb_generic_event_t* event = xcb_wait_for_event(c))
        std::free(event);
    xcb_disconnect(c);
    return 0;
}
